#pragma once

#include "platform/installed.h"
#include "platform/text/format.h"

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace quarvel {

// The named texts that code composes at run time (messages, status texts, hints and captions set by code,
// axis titles, grid headers, unit suffixes, the chart dialogs' language code), in their fixed order. All
// but three are keyed by their name in the [string] section of a language file.
// clang-format off
#define QUARVEL_MESSAGE_TEXTS(X) \
    X(strReplaceFile) \
    X(strNoFindRecentFile) \
    X(strErrorInit) \
    X(strErrorBL) \
    X(strOscTriggerMarkerCh1) \
    X(strOscTriggerMarkerCh1Hint) \
    X(strOscTriggerMarkerCh2Hint) \
    X(strOscTime_sek) \
    X(strOscTime_ms) \
    X(strOscTime_us) \
    X(strFFTFrec_Hz) \
    X(strFFTFrec_KHz) \
    X(strRecTime) \
    X(strDim_sek) \
    X(strDim_ms) \
    X(strDim_us) \
    X(strDim_Hz) \
    X(strDim_KHz) \
    X(strDim_V) \
    X(strDim_mV) \
    X(strDim_dB) \
    X(strChOn) \
    X(strChOff) \
    X(strTriggerOn) \
    X(strTriggerOff) \
    X(strReset) \
    X(strWaitReset) \
    X(strStop) \
    X(strRun) \
    X(strRunHint) \
    X(strRunSingle) \
    X(strRunSingleHint) \
    X(strStart) \
    X(strStartHint) \
    X(strNoSpecified) \
    X(strNumber) \
    X(strMarkerTime) \
    X(strInputBoxMkRem) \
    X(strPromptMkRem) \
    X(strRecErrRead) \
    X(strRecErrOutMemAs) \
    X(strRecErrOutMem) \
    X(strRecErrOutMemShow) \
    X(strRecErrOutTime) \
    X(strLanErrOutMemAs) \
    X(strLanErrOutMemRe) \
    X(strPathFdDiff) \
    X(strPathFdDiffErr) \
    X(strPathError) \
    X(strNoSelect) \
    X(strSelectBy) \
    X(strHintEditTable) \
    X(strHintSelectTable) \
    X(strLanGenHint) \
    X(strNoFindDataBusA) \
    X(strNoFindDataBusB) \
    X(strNoFindMask) \
    X(strNoFindEdge) \
    X(strDisableAllCh) \
    X(strNoFindHelpFile) \
    X(strNoDataToSave) \
    X(strErrDataToLoad) \
    X(strLangPreView) \
    X(strExchangeError) \
    X(strInitError) \
    X(strOscFileOpenHint) \
    X(strOscFileSaveDataHint) \
    X(strOscFileSaveEMFHint) \
    X(strOscFileSaveBMPHint) \
    X(strOscFileSavePCMHint) \
    X(strOscFilePrintHint) \
    X(strOscEditCopyEMFHint) \
    X(strOscEditCopyBMPHint) \
    X(strOscEditClearHint) \
    X(strFftFileOpenHint) \
    X(strFftFileSaveDataHint) \
    X(strFftFileSaveEMFHint) \
    X(strFftFileSaveBMPHint) \
    X(strFftFilePrintHint) \
    X(strFftEditCopyEMFHint) \
    X(strFftEditCopyBMPHint) \
    X(strFftEditClearHint) \
    X(strRecFileOpenHint) \
    X(strRecFileSaveDataHint) \
    X(strRecFileSaveEMFHint) \
    X(strRecFileSaveBMPHint) \
    X(strRecFileSavePCMHint) \
    X(strRecFilePrintHint) \
    X(strRecEditCopyEMFHint) \
    X(strRecEditCopyBMPHint) \
    X(strRecEditClearHint) \
    X(strLanFileOpenHint) \
    X(strLanFileSaveDataHint) \
    X(strLanFileSaveEMFHint) \
    X(strLanFileSaveBMPHint) \
    X(strLanFilePrintHint) \
    X(strLanEditCopyEMFHint) \
    X(strLanEditCopyBMPHint) \
    X(strLanEditClearHint) \
    X(strKpUnit) \
    X(strKpdB) \
    X(strDimUnit) \
    X(strDimdB) \
    X(strKmaxMoreKmin) \
    X(strKminLessKmax) \
    X(strPointPosUnit) \
    X(strPointPosdB) \
    X(strFltHint) \
    X(strSetFltParamChA) \
    X(strSetFltParamChB) \
    X(strLanUartNoData) \
    X(strLanUartTdMore) \
    X(strLanUartTdLess) \
    X(strLanUartNoG) \
    X(strLanUartNoGTxd) \
    X(strLanUartErrBaud) \
    X(strLanUartRngBaud) \
    X(strLanUartTdLessG) \
    X(strLanUartNoDataG) \
    X(strLanUartTdDecode) \
    X(strLanSpiNoGMOSI) \
    X(strLanSpiNoGSCK) \
    X(strLanSpiMOSI_SCK) \
    X(strLanSpiRngBaud) \
    X(strLanSpiTdLessG) \
    X(strLanSpiNoDataG) \
    X(strLanSpiNoDataA) \
    X(strLanI2cNoSDA) \
    X(strLanI2cNoSCL) \
    X(strLanI2cSDA_SCL) \
    X(strLanI2cRngBaud) \
    X(strLanI2cTdLessG) \
    X(strLanI2cNoDataG) \
    X(strLanI2cNoDataA) \
    X(strLanI2cNoStart) \
    X(strLanI2cTblStart) \
    X(strLanI2cTblAdrr) \
    X(strLanI2cTblDate) \
    X(strLanI2cTblStop) \
    X(strLan1WrTdLess) \
    X(strLan1WrNoDataA) \
    X(strLan1WrNoReset) \
    X(strLan1WrRst) \
    X(strLan1WrPrn) \
    X(strLan1WrTblCode) \
    X(strLan1WrTblDesc) \
    X(strUpDateShPn) \
    X(strUpDateShFN) \
    X(strUpDateShFS) \
    X(strUpDateShVer) \
    X(strUpDateShCurVer) \
    X(strUpDateNoVer) \
    X(strUpDateErrOF) \
    X(strUpDateOpPn) \
    X(strUpDateOpFN) \
    X(strUpDateOpBL) \
    X(strUpDateErrOpBL) \
    X(strUpDateDlFW) \
    X(strUpDateErrDlFW) \
    X(strUpDateOkDlFW) \
    X(strInstallPlagDivice) \
    X(strInstallWait) \
    X(strInstallOk) \
    X(strInstallByWin) \
    X(strTermSatusNoUses) \
    X(strTermSatusNeedRead) \
    X(strTermSatusNeedWrite) \
    X(strTermSatusOk) \
    X(strTermSatusByte) \
    X(strTermSatusError) \
    X(strPCAConnectCh) \
    X(strPCAFrecGen) \
    X(strPCADutyPWM) \
    X(strErrDataToSave) \
    X(strTableCut) \
    X(strPrintError) \
    X(strInfTitle) \
    X(strInfExplain) \
    X(strInfNoPath) \
    X(strInfFileMissing) \
    X(strInfNameRefused) \
    X(strInfNotPlainFile) \
    X(strInfTooLarge) \
    X(strInfNotStarted) \
    X(strInfRefused) \
    X(strInfNotInPlace) \
    X(strInstallByHand) \
    X(strHelpNotOpened) \
    X(strErrorInitLinux) \
    X(strWaitTrigger) \
    X(strNoDevice) \
    X(strRemarkOutsideCodePage) \
    X(strClbrZeroK) \
    X(strClbrZeroUe) \
    X(strClbrEqualCodes) \
    X(strClbrTooFarOff) \
    X(strClbrNotSent) \
    X(strClbrNotStored) \
    X(strClbrReadBackDiffers) \
    X(strClbrStopRunFirst) \
    X(strClbrTypeRange) \
    X(strClbrNumberRange) \
    X(strClbrCoefsRange) \
    X(strClbrReplaceIdentity) \
    X(strSoundSilent) \
    X(strClbrNotANumber) \
    X(strLanSpiNoPause) \
    X(strDeviceNotConnected) \
    X(strTermNoAnswer) \
    X(strSetupMenuEntryThere) \
    X(strErrFileToLoad) \
    X(strFileEmpty) \
    X(strFileTooLarge) \
    X(strFileNotText) \
    X(strFileNotRegular) \
    X(strFileBadEncoding) \
    X(strFileNoSections) \
    X(strDataFileCut) \
    X(strDataFileDamaged) \
    X(strDataFileValue) \
    X(strFileNoWave) \
    X(strDim_dBu) \
    X(strLan1WrTdInvalid) \
    X(strLanWaitTrigger) \
    X(strTermNoStatus) \
    X(strTermBadStatus) \
    X(strTermFetchShort) \
    X(strCsvNotOurs) \
    X(strCsvBadRow) \
    X(strCsvUneven) \
    X(strCsvTooLong) \
    X(strWavRateTooLow) \
    X(strWavTooLarge) \
    X(strSetupNoDesktop) \
    X(strStreamNoData) \
    X(strStreamStoppedNoData) \
    X(strErrLogicFileToLoad) \
    X(strLogicFileDamaged) \
    X(strLogicFileNoLines) \
    X(strLogicFileTooManyLines) \
    X(strLogicFileTooLong) \
    X(strLogicFileRate) \
    X(strClbrReadBackFailed) \
    X(strSettingsValueRefused) \
    X(strDataFileUnknownBlocks) \
    X(strDataFileAfterEnd) \
    X(strFileEncodingNotRead) \
    X(strCliUsage) \
    X(strCliUsageEnd) \
    X(strCliUnknownCommand) \
    X(strCliUnknownOption) \
    X(strCliOptionNoValue) \
    X(strCliOptionNeedsValue) \
    X(strCliBadValue) \
    X(strCliInfoHelp) \
    X(strCliInfoArgs) \
    X(strCliDevicesHelp) \
    X(strCliDevicesArgs) \
    X(strCliConvertHelp) \
    X(strCliConvertArgs) \
    X(strCliConverting) \
    X(strCliDecodeHelp) \
    X(strCliDecodeHelpOptions) \
    X(strCliDecodeArgs) \
    X(strCliUnknownProtocol) \
    X(strCliMissingOption) \
    X(strCliNoLine) \
    X(strCliNoLines) \
    X(strCliNoSamplesOfLine) \
    X(strCliNotOneOf) \
    X(strCliOr) \
    X(strCliGiveBaud) \
    X(strCliBaudNotEstimated) \
    X(strCliBaudRange) \
    X(strCliTooFewSamplesPerBit) \
    X(strCliOneWirePeriodTooLong) \
    X(strCliUnknownFormat) \
    X(strCliWavNotRead) \
    X(strCliNoTrace) \
    X(strCliNoFormatFor) \
    X(strCliLogicNotWav) \
    X(strCliAnalogNotLogicFormat) \
    X(strCliCannotWriteAs) \
    X(strCliStandardOutput) \
    X(strCliCaptureHelp) \
    X(strCliCaptureHelpOsc) \
    X(strCliCaptureHelpSpectrum) \
    X(strCliCaptureHelpRec) \
    X(strCliCaptureHelpLa) \
    X(strCliCaptureHelpEnd) \
    X(strCliCaptureArgs) \
    X(strCliUnknownMode) \
    X(strCliMissingOutput) \
    X(strCliSpectrumFormats) \
    X(strCliOptionNotOfMode) \
    X(strCliCapturing) \
    X(strCliStoppedNothing) \
    X(strCliNoSpectrumSamples) \
    X(strCliNotBoth) \
    X(strCliRecTakesPeriod) \
    X(strCliLaTakesRate) \
    X(strCliNotInBuffer) \
    X(strCliWhyNoChannels) \
    X(strCliWhyNoRange) \
    X(strCliWhyNoCount) \
    X(strCliWhyTooMany) \
    X(strCliWhyExtStreamed) \
    X(strCliWhyNoTime) \
    X(strCliWhyNoFrequency) \
    X(strCliWhyOutside) \
    X(strCliWhyNoAnalogTrigger) \
    X(strCliWhyChannelOff) \
    X(strCliWhyLevelOutside) \
    X(strCliWhyNotPageRate) \
    X(strCliWhyAboveBoth) \
    X(strCliWhyNoWindow) \
    X(strCliWhyNoUnit) \
    X(strCliWhyNotRecPeriod) \
    X(strCliWhyNoLogicLines) \
    X(strCliWhyBusBPattern) \
    X(strCliWhyNoLogicTrigger) \
    X(strCliCaptureHelpOscSamples) \
    X(strCliCaptureHelpLaMore) \
    X(strCliWhyPreTriggerBuffer) \
    X(strCliWhyPreTriggerStream) \
    X(strCliWhyNotYesNo) \
    X(strCliWhyNotStreamRate) \
    X(strCliCannotBeWritten) \
    X(strCliNotLogicOsc) \
    X(strCliNotLogicSpectrum) \
    X(strCliNotLogicRec) \
    X(strCliWhyNotOscPeriod)
// clang-format on

enum class MessageTextId : int {
#define QUARVEL_MESSAGE_TEXT_ID(name) name,
    QUARVEL_MESSAGE_TEXTS(QUARVEL_MESSAGE_TEXT_ID)
#undef QUARVEL_MESSAGE_TEXT_ID
};

#define QUARVEL_MESSAGE_TEXT_ONE(name) +1
inline constexpr int kMessageTextCount = 0 QUARVEL_MESSAGE_TEXTS(QUARVEL_MESSAGE_TEXT_ONE);
#undef QUARVEL_MESSAGE_TEXT_ONE
// All but strNoFindRecentFile, strPCAFrecGen and strPCADutyPWM.
inline constexpr int kKeyedMessageTextCount = kMessageTextCount - 3;

// The table of message texts. Code reads a text at the moment it shows it, so a language applied later
// changes every message from its next use on.
class MessageTexts {
public:
    // All texts at their compiled-in (Russian) defaults.
    MessageTexts();

    const QString& text(MessageTextId id) const { return texts_[static_cast<int>(id)]; }

    // The text formatted with the safe formatter: whatever placeholders a loaded text holds, the result is
    // defined.
    QString format(MessageTextId id, text::FormatArgs args) const;

    // Replaces a text. A text whose placeholders (kinds and order) differ from its default's would take the
    // callers' arguments wrongly, so it is refused: false, and the previous text stays.
    bool set(MessageTextId id, const QString& text);

    void resetToDefaults();

    static QString name(MessageTextId id);
    // The text of that name (case ignored, as language files compare keys), or nothing.
    static std::optional<MessageTextId> find(QStringView name);
    // False for the three texts that no language file carries.
    static bool isKeyed(MessageTextId id);
    static QString defaultText(MessageTextId id);
    // The English wording of strNoFindRecentFile, which no language file carries (see ApplyStringSection).
    static QString englishNoFindRecentFile();

private:
    std::array<QString, kMessageTextCount> texts_;
};

// The program's table (main thread only): made by main before the first window and installed for the
// program's life; each test installs a fresh one. The texts are read wherever a message is shown, so this one
// accessor reaches it.
MessageTexts& Messages();
// Installs a table (nullptr: none); returns the one installed before.
MessageTexts* SetMessages(MessageTexts* texts);
using ScopedMessages = ScopedInstall<MessageTexts, &SetMessages>;

// Shorthands for the program's table.
inline const QString& Text(MessageTextId id) {
    return Messages().text(id);
}
inline QString FormatText(MessageTextId id, text::FormatArgs args) {
    return Messages().format(id, args);
}

} // namespace quarvel
