#pragma once
// The recorder's 99 user markers: coloured flags on chRec's time axis, listed in the grid sgRecMarker (slot n
// is grid row n; row 0 holds the headers). Each used slot has a head and a line image on the chart.

#include <QColor>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

class QLabel;
class QMenu;
class QObject;
class QTableWidget;

namespace quarvel {

class Chart;

struct TRRecMarker {
    QLabel* head = nullptr; // a slot is used exactly when it has a head
    QLabel* line = nullptr;
    std::uint32_t colour = 0x0080FF; // 0x00BBGGRR
    double time = 0.0;               // days on the recorder's time axis
    QString comment;                 // the head's tooltip
};

class RecMarkerTable {
public:
    static constexpr int kSlots = 99;
    static constexpr std::uint32_t kDefaultColour = 0x0080FF;
    static constexpr int kCommentMax = 128;

    // The chart, the grid and the heads' menu, assigned at start-up; events of the heads go to filter.
    void Assign(Chart* chart, QTableWidget* grid, QMenu* headMenu, QObject* filter);
    Chart* AssignedChart() const { return chart_; }
    QTableWidget* Grid() const { return grid_; }

    // Slots are 1 .. 99; any other number names no slot.
    static bool ValidSlot(int slot) { return slot >= 1 && slot <= kSlots; }
    bool Used(int slot) const { return ValidSlot(slot) && At(slot).head != nullptr; }
    const TRRecMarker& Marker(int slot) const { return At(slot); }
    std::uint32_t Colour(int slot) const { return At(slot).colour; }
    double Time(int slot) const { return At(slot).time; }
    QString Comment(int slot) const { return At(slot).comment; }
    // The slot whose head an image is (0 for none).
    int SlotOf(const QObject* image) const;
    int CurrentSlot = 0; // the head last right-clicked

    // How times are written (rec_time_in_us) and the newest time of the recording (0: none).
    std::function<QString(double)> timeText;
    std::function<double()> dataEnd;
    // Go to moved the time axis.
    std::function<void()> axisChanged;
    // Options of RecMarkerAdd.
    bool askComment = true; // rec_ask_marker_coment
    bool askColour = true;  // rec_ask_marker_color

    // Operations; the caller of Create ensures the slot is free.
    void RecMarkerCreate(int slot, std::uint32_t colour, const QString& comment, double time);
    void RecMarkerSet(int slot, std::uint32_t colour, bool writeGrid, const QString& comment, double time);
    void RecMarkerAdd(int slot);
    void RecMarkerDelete(int slot);
    void RecMarkerDeleteAll();
    void RecMarkerEditComment(int slot);
    void RecMarkerEditColour(int slot);
    void RecMarkerGoTo(int slot);
    void RecMarkersPlace();
    // Rewrites the grid row of a slot (time text and colours).
    void WriteRow(int slot);

private:
    TRRecMarker& At(int slot) { return slots_[static_cast<std::size_t>(slot - 1)]; }
    const TRRecMarker& At(int slot) const { return slots_[static_cast<std::size_t>(slot - 1)]; }
    void Paint(TRRecMarker& m);

    std::array<TRRecMarker, kSlots> slots_{};
    Chart* chart_ = nullptr;
    QTableWidget* grid_ = nullptr;
    QMenu* headMenu_ = nullptr;
    QObject* filter_ = nullptr;
};

// A marker colour as Qt takes it, and back (0x00BBGGRR).
QColor RecMarkerColor(std::uint32_t colour);
std::uint32_t RecMarkerColourOf(const QColor& color);
// Grid text on a row of that colour: white when R + G + B is below 385.
bool RecMarkerWhiteText(std::uint32_t colour);

} // namespace quarvel
