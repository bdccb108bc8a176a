#pragma once

#include "logic/lan_search.h"

#include <QObject>
#include <memory>

class QLineEdit;
class QLabel;

namespace Ui {
class LANInstrumentPage;
}

namespace quarvel {

class LANInstrumentPage;

// The context of the last search or goto.
struct TLANFindContext {
    double Period = 0.0;    // one sample in chart units
    double FirstTime = 0.0; // time of the first sample of the searched data
    double LastTime = 0.0;  // time of its last point
    double StartTime = 0.0; // FirstTime + StartIndex x Period; after a hit, marker 1's time
    std::int64_t Count = 0; // points of the reference series (0: no data)
    bool IsPattern = false;
    bool OnBusB = false;
};

// The search group of the logic-analyser page: the pattern edits, the source and edge choice and the two
// search buttons; a hit puts marker 1 on the found sample and brings it into view.
class LanFindPanel : public QObject {
    Q_OBJECT
public:
    explicit LanFindPanel(LANInstrumentPage& page);
    ~LanFindPanel() override;

    // The page's controls (this helper's share of them are its search/generator groups).
    Ui::LANInstrumentPage& controls() const { return *controls_; }

    std::uint8_t LANFindValue = 0;
    QLineEdit* LANFindLastEdit = nullptr;
    TLANFindContext LANFindContext;

    void LANFindSyncEdits();
    TLANFindContext LANGetFindContext(std::int64_t StartIndex);
    void LANShowFound(std::int64_t Index);
    void spbtOpenLANFindForwardClick();
    void spbtOpenLANFindBackClick();
    // A key typed into the binary, hexadecimal or decimal edit: whether it goes into the edit (control
    // characters and the edit's digits do). Enter synchronises the edits.
    bool edLANFindBINKeyPress(QChar key);
    bool edLANFindHEXKeyPress(QChar key);
    bool edLANFindDECKeyPress(QChar key);
    // A click on an edge picture selects its radio button.
    void imLANFindSourceEdgeRisingClick();
    void imLANFindSourceEdgeFaillingClick();
    void imLANFindSourceEdgeFallClick();
    // The samples the search reads now (bus A, bus B or the generator table).
    LanSearchData SearchData(bool onBusB) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    bool FindEditKeyPress(QLineEdit* edit, QChar key); // the edit's own handler
    bool FindEditKey(QLineEdit* edit, QChar key, bool digit);
    bool Prepare(TLANFindContext& ctx, LanFindRequest& request);
    std::int64_t MarkerIndex(const TLANFindContext& ctx) const;
    void ReportNotFound(const LanFindRequest& request);

    LANInstrumentPage& page_;
    Ui::LANInstrumentPage* controls_;
    QLabel* images_[3] = {};
};

} // namespace quarvel
