#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

namespace quarvel {

// One position of a knob: its value (mantissa x 10^exponent), angle, unit and hint.
struct TROscKnobData {
    double ValueReal = 0.0;
    double Angle = 0.0;
    double Value = 0.0;
    double Exp = 0.0;
    QString Dimension;
    QString Hint;
};
using TOscKnobData = std::vector<TROscKnobData>;

// One parsed scale line: the position's record and how its tick and label look.
struct KnobScaleLine {
    TROscKnobData data;
    bool small = false;   // S: short tick in the small colour
    bool noLabel = false; // P
    bool radial = false;  // R: label turned to the position's angle
    int labelHeight = 0;  // pixels
    int offsetX = 0;
    int offsetY = 0;
};

// Parses one ScaleCode line: tags "#<letter>[=]<value>", the value running to the next "#". fontSize is the
// label height a line starts from (the size of the knob's label font).
KnobScaleLine ParseScaleLine(const QString& line, int fontSize);

// Text of a position's mantissa in general number format (up to 15 significant digits, the system's
// decimal separator).
QString KnobNumberText(double value);

// The rotary selector of the mode pages. Every position is one ScaleCode line; the selected one is
// IndexSelectData and its value CurValueReal. OnChange reports that the selected position changed.
class TOscKnob : public QWidget {
    Q_OBJECT
public:
    explicit TOscKnob(QWidget* parent = nullptr);
    ~TOscKnob() override;

    // Geometry (pixels) and angles (degrees; 0 straight up, positive to the left).
    int X() const { return x_; }
    void SetX(int v);
    int Y() const { return y_; }
    void SetY(int v);
    int RCirDown() const { return rCirDown_; }
    void SetRCirDown(int v);
    int RCirUp() const { return rCirUp_; }
    void SetRCirUp(int v);
    int RScaleIn() const { return rScaleIn_; }
    void SetRScaleIn(int v);
    int RScaleOut() const { return rScaleOut_; }
    void SetRScaleOut(int v);
    int RScaleOutSm() const { return rScaleOutSm_; }
    void SetRScaleOutSm(int v);
    int RCursorIn() const { return rCursorIn_; }
    void SetRCursorIn(int v);
    int HCursor() const { return hCursor_; }
    void SetHCursor(int v);
    double AngleStartScale() const { return angleStartScale_; }
    void SetAngleStartScale(double v);
    double AngleStopScale() const { return angleStopScale_; }
    void SetAngleStopScale(double v);
    double AngleCursor() const { return angleCursor_; }
    void SetAngleCursor(double v);
    double AngleFillCirDown() const { return angleFillCirDown_; }
    void SetAngleFillCirDown(double v);
    double AngleFillCirUp() const { return angleFillCirUp_; }
    void SetAngleFillCirUp(double v);
    // Pointer angle; setting it selects the position nearest to it.
    double Angle() const { return angle_; }
    void SetAngle(double a);

    QColor Color() const { return color_; }
    void SetColor(const QColor& c);
    QColor ColorSelect() const { return colorSelect_; }
    void SetColorSelect(const QColor& c);
    QColor Color1CirDown() const { return color1CirDown_; }
    void SetColor1CirDown(const QColor& c);
    QColor Color2CirDown() const { return color2CirDown_; }
    void SetColor2CirDown(const QColor& c);
    QColor Color1CirUp() const { return color1CirUp_; }
    void SetColor1CirUp(const QColor& c);
    QColor Color2CirUp() const { return color2CirUp_; }
    void SetColor2CirUp(const QColor& c);
    QColor ColorScale() const { return colorScale_; }
    void SetColorScale(const QColor& c);
    QColor ColorScaleSm() const { return colorScaleSm_; }
    void SetColorScaleSm(const QColor& c);
    QColor ColorCursor() const { return colorCursor_; }
    void SetColorCursor(const QColor& c);
    QColor ColorCursorMove() const { return colorCursorMove_; }
    void SetColorCursorMove(const QColor& c);

    bool CaptionDimHide() const { return captionDimHide_; }
    void SetCaptionDimHide(bool on);
    bool HintAvtoSet() const { return hintAvtoSet_; }
    void SetHintAvtoSet(bool on);
    // Scale labels: face name and size (the size is the label height in pixels).
    QFont KnobFont() const { return font_; }
    void SetKnobFont(const QFont& f);
    // Centre caption font and colour.
    QFont FontLabel() const { return fontLabel_; }
    void SetFontLabel(const QFont& f);
    QColor FontLabelColor() const { return fontLabelColor_; }
    void SetFontLabelColor(const QColor& c);

    QStringList ScaleCode() const { return scaleCode_; }
    void SetScaleCode(const QStringList& lines);

    int IndexMaxEnable() const { return indexMaxEnable_; }
    void SetIndexMaxEnable(int v);
    int IndexMinEnable() const { return indexMinEnable_; }
    void SetIndexMinEnable(int v);
    // The selected position; -1 only while the scale has no lines.
    int IndexSelectData() const { return index_; }
    void SetIndexSelectData(int v);

    const TOscKnobData& OscKnobData() const { return data_; }
    double CurValueReal() const { return Current().ValueReal; }
    double CurAngle() const { return Current().Angle; }
    double CurValue() const { return Current().Value; }
    double CurExp() const { return Current().Exp; }
    QString CurDimension() const { return Current().Dimension; }
    QString CurHint() const { return Current().Hint; }

    bool Dragging() const { return dragging_; }
    bool MouseOver() const { return mouseOver_; }

    // The angle of the mouse point (control pixels) as the pointer would take it; nullopt at the centre.
    std::optional<double> AngleFromMouse(QPoint p) const;

    // Fitted to its scale: the centre moves so that the discs, ticks and every scale label lie inside the
    // control, and the size hints ask for the room they take (main-window knobs in layouts).
    bool FitsScale() const { return fitsScale_; }
    void SetFitsScale(bool on);
    // What the discs, ticks and scale labels cover, relative to the centre.
    QRect ScaleExtent() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void OnChange(QObject* sender);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    const TROscKnobData& Current() const;
    void Rebuild();
    void DrawShadedDisc(QPainter& p, int r, const QColor& c1, const QColor& c2, double angle) const;
    void DrawScale(QPainter& p);
    void SelectByAngle(double a);
    void MouseToAngle(QPoint p);
    // Limits an index to the enabled window (and to the scale).
    int ClampToEnabled(int i) const;
    void TakeIndex(int i);
    void UpdateHint();
    bool Disabled(int i) const;
    QPointF PointAt(double radius, double angle) const;

    int x_ = 45, y_ = 35, rCirDown_ = 20, rCirUp_ = 12, rScaleIn_ = 20, rScaleOut_ = 26, rScaleOutSm_ = 24;
    int rCursorIn_ = 13, hCursor_ = 4;
    double angleStartScale_ = 130, angleStopScale_ = -130, angle_ = 130, angleCursor_ = 10;
    double angleFillCirDown_ = 45, angleFillCirUp_ = 225;
    QColor color_, colorSelect_{232, 232, 232}, color1CirDown_{235, 235, 235}, color2CirDown_{132, 132, 132};
    QColor color1CirUp_, color2CirUp_, colorScale_{Qt::black}, colorScaleSm_;
    QColor colorCursor_{255, 0, 0}, colorCursorMove_{255, 0, 0}, fontLabelColor_{Qt::black};
    bool captionDimHide_ = false;
    bool hintAvtoSet_ = true;
    QFont font_;
    QFont fontLabel_;
    QStringList scaleCode_;
    int indexMaxEnable_ = -1;
    int indexMinEnable_ = -1;
    int index_ = 0;
    TOscKnobData data_;
    // The scale lines as parsed for a label size (parsing is kept until the code or the size changes).
    mutable std::vector<KnobScaleLine> parsedScale_;
    mutable int parsedFontSize_ = -1;
    const std::vector<KnobScaleLine>& ParsedScale() const;
    // The knob's face without its pointer, drawn when it is next painted after a change.
    QImage picture_;
    bool pictureStale_ = true;
    void DrawPicture();
    bool dragging_ = false;
    bool mouseOver_ = false;
    bool fitsScale_ = false;
    void PlaceCentre();
};

// Every knob below root (at any depth), in the order they were made.
std::vector<TOscKnob*> KnobsBelow(const QWidget* root);

// Repaints every knob below root, last child first (the application's activation and language changes).
void RepaintKnobs(QWidget* root);

// Appearance of one of the main window's ten knobs.
struct KnobPreset {
    QSize size;
    int x, y;
    int rCirDown, rCirUp, rScaleIn, rScaleOut, rScaleOutSm, rCursorIn;
    QColor colorSelect;
    QColor colorCursor; // also ColorCursorMove
    QColor fontLabelColor;
};

// The preset of a main-window knob by its name (knOscTimeDiv ... knLANFrecDiv); nullopt for other names.
std::optional<KnobPreset> MainWindowKnobPreset(const QString& name);
// Gives a knob the preset and what all main-window knobs share (angles, fonts, hand cursor).
void ApplyKnobPreset(TOscKnob& knob, const KnobPreset& preset);

} // namespace quarvel
