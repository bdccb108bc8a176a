#pragma once

#include "analog/clbr_fit.h"
#include "device/calibration.h"
#include "frame/file_dialogs.h"
#include "frame/settings.h"

#include <QDialog>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QTableWidget;
class QTimer;

namespace quarvel {
class OscInstrumentPage;
class TfmMain;
} // namespace quarvel

namespace Ui {
class TfmClbr;
}

namespace quarvel {

// The calibration window: for one channel and input range at a time the user applies references, takes the
// oscilloscope's measured means, fits a new pair (U0, K), adopts it, and finally writes all coefficients with
// the device type and number into the device. The oscilloscope runs cyclically meanwhile.
class TfmClbr : public QDialog {
    Q_OBJECT

public:
    explicit TfmClbr(QWidget* parent = nullptr);
    ~TfmClbr() override;

    Ui::TfmClbr& ui() const { return *ui_; }
    // The table of calibration points (its header row is the frame's).
    QTableWidget* DataGrid() const;
    // The oscilloscope page whose Run button and volts knobs the calibration drives; may be null.
    void SetOscPage(OscInstrumentPage* page);
    // The device type as typed in the window's field.
    QString TypedDeviceType() const;
    // The program's calibration, which the window shows, changes and writes to the device (the main
    // window's, handed over by the wiring; a window on its own works on the start values).
    void SetCalibration(std::shared_ptr<TRCalibration> calibration);
    TRCalibration& calibration() const { return *calibration_; }

    // The ranges in radio order: channel A 1/20, channel A 1/2, channel B 1/20, channel B 1/2.
    enum Range { Ch1K, Ch1Kx10, Ch2K, Ch2Kx10 };
    Range SelectedRange() const;
    ClbrPair WorkingPair() const { return working_; }
    ClbrPair NewPair() const { return new_; }

    void FormShow();
    void timerFormShowTimer();
    void TntFormActivate();
    void rbCh1KClick();
    void spbtGetUmetClick();
    void spbtSaveClick();
    void spbtOpenClick();
    void btCalibrationClick();
    void btSetClbrClick();
    void btSetClick();
    void SuperSETClick();
    void btSetKToNextClick();
    void btGetKFromNextClick();
    void btDefKClick();
    void btRdClbrClick();
    void btWrClbrClick();
    void sbOscModeCh1Click();
    void sbOscModeCh2Click();
    void spbtClearAllClick();
    void spbtClearCurClick();

    // The point file of a range in the program folder (a20.txt, a2.txt, b20.txt, b2.txt).
    static QString PointFilePath(Range range);
    // Loads a point file into the table and the pair edits; a missing range file empties the table. A file
    // that cannot be used is refused with its reason: one the user chose leaves table and edits as they are,
    // a range's own file leaves the table empty.
    void LoadPointFile(const QString& path, bool chosen = false);
    // The rows counted as points: from row 1 while both the measured and the reference cell hold text.
    int PointRowCount() const;

    std::vector<SettingsRow> SettingsRows();

    QTimer* timerFormShow;

    // The program's dialog folders, which the window's file dialogs start in and remember (the wiring hands
    // them over; a window on its own keeps its own).
    void SetDialogFolders(DialogFolders* folders) { folders_.Set(folders); }

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void strgridDataKeyPress();
    void SetCell(int row, int column, const QString& text);
    QString Cell(int row, int column) const;
    void SendCalibSelect();
    void ShowPair(const ClbrPair& pair);
    // The oscilloscope's Run button, and reading the device's record without racing the running worker.
    QAbstractButton* OscRunButton() const;
    // The main window that holds the page; null for a page on its own.
    TfmMain* Frame() const;
    QPointer<OscInstrumentPage> oscPage_;
    std::shared_ptr<TRCalibration> calibration_ = std::make_shared<TRCalibration>();
    // What the read found; nothing when the record could not be read beside the run.
    std::optional<CalibrationReadStatus> ReadRecordBesideTheRun(bool stopRunningOscilloscope);
    struct DeviceIdentity {
        int type;
        int number;
    };
    // The type and number the device holds, as its record was last read (by this window, else at
    // start-up); nothing when the record is erased or was never read.
    std::optional<DeviceIdentity> DeviceHolds() const;
    // Write K replaces the device's type and number only when the user agrees.
    bool ReplaceDeviceIdentityAgreed(int type, int number);
    // Stops a running oscilloscope and waits until its worker has finished; true when it was running.
    bool StopOscilloscope();
    void RestartOscilloscopeLater();
    std::optional<double> Number(const QString& text);

    std::unique_ptr<Ui::TfmClbr> ui_;
    ClbrPair working_;
    ClbrPair new_;
    // The device fields have taken the device's record since the window was shown.
    bool deviceFieldsFromRecord_ = false;
    // The window has read the record; deviceIdentity_ is what it held.
    bool recordRead_ = false;
    std::optional<DeviceIdentity> deviceIdentity_;
    WindowDialogFolders folders_;
};

// The pair of a range in the coefficient set.
ClbrPair RangePair(const TRCalibCoefs& coefs, TfmClbr::Range range);
void SetRangePair(TRCalibCoefs& coefs, TfmClbr::Range range, const ClbrPair& pair);

} // namespace quarvel
