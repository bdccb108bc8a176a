/*
 * Checks the table of message texts: every id's name and position against kExpectedNames, lookup
 * by name regardless of case, which ids have a key, the built-in default texts, and formatting
 * with printf-style placeholders. It also checks the rule that a replacement text must carry the
 * same placeholders, in the same order, as the text it replaces. Each test builds its own
 * MessageTexts, so a set() in one test cannot change what another sees. Only the static members
 * name, find and isKeyed are used without an instance.
 */
#include "language/message_text_defaults.h"
#include "language/message_texts.h"

#include <QStringList>

#include <gtest/gtest.h>

using quarvel::MessageTextId;
using quarvel::MessageTexts;

namespace {

// The names of the message texts in their fixed order; language files and the exporter rely on it.
const char* const kExpectedNames[] = {"strReplaceFile",
                                      "strNoFindRecentFile",
                                      "strErrorInit",
                                      "strErrorBL",
                                      "strOscTriggerMarkerCh1",
                                      "strOscTriggerMarkerCh1Hint",
                                      "strOscTriggerMarkerCh2Hint",
                                      "strOscTime_sek",
                                      "strOscTime_ms",
                                      "strOscTime_us",
                                      "strFFTFrec_Hz",
                                      "strFFTFrec_KHz",
                                      "strRecTime",
                                      "strDim_sek",
                                      "strDim_ms",
                                      "strDim_us",
                                      "strDim_Hz",
                                      "strDim_KHz",
                                      "strDim_V",
                                      "strDim_mV",
                                      "strDim_dB",
                                      "strChOn",
                                      "strChOff",
                                      "strTriggerOn",
                                      "strTriggerOff",
                                      "strReset",
                                      "strWaitReset",
                                      "strStop",
                                      "strRun",
                                      "strRunHint",
                                      "strRunSingle",
                                      "strRunSingleHint",
                                      "strStart",
                                      "strStartHint",
                                      "strNoSpecified",
                                      "strNumber",
                                      "strMarkerTime",
                                      "strInputBoxMkRem",
                                      "strPromptMkRem",
                                      "strRecErrRead",
                                      "strRecErrOutMemAs",
                                      "strRecErrOutMem",
                                      "strRecErrOutMemShow",
                                      "strRecErrOutTime",
                                      "strLanErrOutMemAs",
                                      "strLanErrOutMemRe",
                                      "strPathFdDiff",
                                      "strPathFdDiffErr",
                                      "strPathError",
                                      "strNoSelect",
                                      "strSelectBy",
                                      "strHintEditTable",
                                      "strHintSelectTable",
                                      "strLanGenHint",
                                      "strNoFindDataBusA",
                                      "strNoFindDataBusB",
                                      "strNoFindMask",
                                      "strNoFindEdge",
                                      "strDisableAllCh",
                                      "strNoFindHelpFile",
                                      "strNoDataToSave",
                                      "strErrDataToLoad",
                                      "strLangPreView",
                                      "strExchangeError",
                                      "strInitError",
                                      "strOscFileOpenHint",
                                      "strOscFileSaveDataHint",
                                      "strOscFileSaveEMFHint",
                                      "strOscFileSaveBMPHint",
                                      "strOscFileSavePCMHint",
                                      "strOscFilePrintHint",
                                      "strOscEditCopyEMFHint",
                                      "strOscEditCopyBMPHint",
                                      "strOscEditClearHint",
                                      "strFftFileOpenHint",
                                      "strFftFileSaveDataHint",
                                      "strFftFileSaveEMFHint",
                                      "strFftFileSaveBMPHint",
                                      "strFftFilePrintHint",
                                      "strFftEditCopyEMFHint",
                                      "strFftEditCopyBMPHint",
                                      "strFftEditClearHint",
                                      "strRecFileOpenHint",
                                      "strRecFileSaveDataHint",
                                      "strRecFileSaveEMFHint",
                                      "strRecFileSaveBMPHint",
                                      "strRecFileSavePCMHint",
                                      "strRecFilePrintHint",
                                      "strRecEditCopyEMFHint",
                                      "strRecEditCopyBMPHint",
                                      "strRecEditClearHint",
                                      "strLanFileOpenHint",
                                      "strLanFileSaveDataHint",
                                      "strLanFileSaveEMFHint",
                                      "strLanFileSaveBMPHint",
                                      "strLanFilePrintHint",
                                      "strLanEditCopyEMFHint",
                                      "strLanEditCopyBMPHint",
                                      "strLanEditClearHint",
                                      "strKpUnit",
                                      "strKpdB",
                                      "strDimUnit",
                                      "strDimdB",
                                      "strKmaxMoreKmin",
                                      "strKminLessKmax",
                                      "strPointPosUnit",
                                      "strPointPosdB",
                                      "strFltHint",
                                      "strSetFltParamChA",
                                      "strSetFltParamChB",
                                      "strLanUartNoData",
                                      "strLanUartTdMore",
                                      "strLanUartTdLess",
                                      "strLanUartNoG",
                                      "strLanUartNoGTxd",
                                      "strLanUartErrBaud",
                                      "strLanUartRngBaud",
                                      "strLanUartTdLessG",
                                      "strLanUartNoDataG",
                                      "strLanUartTdDecode",
                                      "strLanSpiNoGMOSI",
                                      "strLanSpiNoGSCK",
                                      "strLanSpiMOSI_SCK",
                                      "strLanSpiRngBaud",
                                      "strLanSpiTdLessG",
                                      "strLanSpiNoDataG",
                                      "strLanSpiNoDataA",
                                      "strLanI2cNoSDA",
                                      "strLanI2cNoSCL",
                                      "strLanI2cSDA_SCL",
                                      "strLanI2cRngBaud",
                                      "strLanI2cTdLessG",
                                      "strLanI2cNoDataG",
                                      "strLanI2cNoDataA",
                                      "strLanI2cNoStart",
                                      "strLanI2cTblStart",
                                      "strLanI2cTblAdrr",
                                      "strLanI2cTblDate",
                                      "strLanI2cTblStop",
                                      "strLan1WrTdLess",
                                      "strLan1WrNoDataA",
                                      "strLan1WrNoReset",
                                      "strLan1WrRst",
                                      "strLan1WrPrn",
                                      "strLan1WrTblCode",
                                      "strLan1WrTblDesc",
                                      "strUpDateShPn",
                                      "strUpDateShFN",
                                      "strUpDateShFS",
                                      "strUpDateShVer",
                                      "strUpDateShCurVer",
                                      "strUpDateNoVer",
                                      "strUpDateErrOF",
                                      "strUpDateOpPn",
                                      "strUpDateOpFN",
                                      "strUpDateOpBL",
                                      "strUpDateErrOpBL",
                                      "strUpDateDlFW",
                                      "strUpDateErrDlFW",
                                      "strUpDateOkDlFW",
                                      "strInstallPlagDivice",
                                      "strInstallWait",
                                      "strInstallOk",
                                      "strInstallByWin",
                                      "strTermSatusNoUses",
                                      "strTermSatusNeedRead",
                                      "strTermSatusNeedWrite",
                                      "strTermSatusOk",
                                      "strTermSatusByte",
                                      "strTermSatusError",
                                      "strPCAConnectCh",
                                      "strPCAFrecGen",
                                      "strPCADutyPWM",
                                      "strErrDataToSave",
                                      "strTableCut",
                                      "strPrintError",
                                      "strInfTitle",
                                      "strInfExplain",
                                      "strInfNoPath",
                                      "strInfFileMissing",
                                      "strInfNameRefused",
                                      "strInfNotPlainFile",
                                      "strInfTooLarge",
                                      "strInfNotStarted",
                                      "strInfRefused",
                                      "strInfNotInPlace",
                                      "strInstallByHand",
                                      "strHelpNotOpened",
                                      "strErrorInitLinux",
                                      "strWaitTrigger",
                                      "strNoDevice",
                                      "strRemarkOutsideCodePage",
                                      "strClbrZeroK",
                                      "strClbrZeroUe",
                                      "strClbrEqualCodes",
                                      "strClbrTooFarOff",
                                      "strClbrNotSent",
                                      "strClbrNotStored",
                                      "strClbrReadBackDiffers",
                                      "strClbrStopRunFirst",
                                      "strClbrTypeRange",
                                      "strClbrNumberRange",
                                      "strClbrCoefsRange",
                                      "strClbrReplaceIdentity",
                                      "strSoundSilent",
                                      "strClbrNotANumber",
                                      "strLanSpiNoPause",
                                      "strDeviceNotConnected",
                                      "strTermNoAnswer",
                                      "strSetupMenuEntryThere",
                                      "strErrFileToLoad",
                                      "strFileEmpty",
                                      "strFileTooLarge",
                                      "strFileNotText",
                                      "strFileNotRegular",
                                      "strFileBadEncoding",
                                      "strFileNoSections",
                                      "strDataFileCut",
                                      "strDataFileDamaged",
                                      "strDataFileValue",
                                      "strFileNoWave",
                                      "strDim_dBu",
                                      "strLan1WrTdInvalid",
                                      "strLanWaitTrigger",
                                      "strTermNoStatus",
                                      "strTermBadStatus",
                                      "strTermFetchShort",
                                      "strCsvNotOurs",
                                      "strCsvBadRow",
                                      "strCsvUneven",
                                      "strCsvTooLong",
                                      "strWavRateTooLow",
                                      "strWavTooLarge",
                                      "strSetupNoDesktop",
                                      "strStreamNoData",
                                      "strStreamStoppedNoData",
                                      "strErrLogicFileToLoad",
                                      "strLogicFileDamaged",
                                      "strLogicFileNoLines",
                                      "strLogicFileTooManyLines",
                                      "strLogicFileTooLong",
                                      "strLogicFileRate",
                                      "strClbrReadBackFailed",
                                      "strSettingsValueRefused",
                                      "strDataFileUnknownBlocks",
                                      "strDataFileAfterEnd",
                                      "strFileEncodingNotRead",
                                      "strCliUsage",
                                      "strCliUsageEnd",
                                      "strCliUnknownCommand",
                                      "strCliUnknownOption",
                                      "strCliOptionNoValue",
                                      "strCliOptionNeedsValue",
                                      "strCliBadValue",
                                      "strCliInfoHelp",
                                      "strCliInfoArgs",
                                      "strCliDevicesHelp",
                                      "strCliDevicesArgs",
                                      "strCliConvertHelp",
                                      "strCliConvertArgs",
                                      "strCliConverting",
                                      "strCliDecodeHelp",
                                      "strCliDecodeHelpOptions",
                                      "strCliDecodeArgs",
                                      "strCliUnknownProtocol",
                                      "strCliMissingOption",
                                      "strCliNoLine",
                                      "strCliNoLines",
                                      "strCliNoSamplesOfLine",
                                      "strCliNotOneOf",
                                      "strCliOr",
                                      "strCliGiveBaud",
                                      "strCliBaudNotEstimated",
                                      "strCliBaudRange",
                                      "strCliTooFewSamplesPerBit",
                                      "strCliOneWirePeriodTooLong",
                                      "strCliUnknownFormat",
                                      "strCliWavNotRead",
                                      "strCliNoTrace",
                                      "strCliNoFormatFor",
                                      "strCliLogicNotWav",
                                      "strCliAnalogNotLogicFormat",
                                      "strCliCannotWriteAs",
                                      "strCliStandardOutput",
                                      "strCliCaptureHelp",
                                      "strCliCaptureHelpOsc",
                                      "strCliCaptureHelpSpectrum",
                                      "strCliCaptureHelpRec",
                                      "strCliCaptureHelpLa",
                                      "strCliCaptureHelpEnd",
                                      "strCliCaptureArgs",
                                      "strCliUnknownMode",
                                      "strCliMissingOutput",
                                      "strCliSpectrumFormats",
                                      "strCliOptionNotOfMode",
                                      "strCliCapturing",
                                      "strCliStoppedNothing",
                                      "strCliNoSpectrumSamples",
                                      "strCliNotBoth",
                                      "strCliRecTakesPeriod",
                                      "strCliLaTakesRate",
                                      "strCliNotInBuffer",
                                      "strCliWhyNoChannels",
                                      "strCliWhyNoRange",
                                      "strCliWhyNoCount",
                                      "strCliWhyTooMany",
                                      "strCliWhyExtStreamed",
                                      "strCliWhyNoTime",
                                      "strCliWhyNoFrequency",
                                      "strCliWhyOutside",
                                      "strCliWhyNoAnalogTrigger",
                                      "strCliWhyChannelOff",
                                      "strCliWhyLevelOutside",
                                      "strCliWhyNotPageRate",
                                      "strCliWhyAboveBoth",
                                      "strCliWhyNoWindow",
                                      "strCliWhyNoUnit",
                                      "strCliWhyNotRecPeriod",
                                      "strCliWhyNoLogicLines",
                                      "strCliWhyBusBPattern",
                                      "strCliWhyNoLogicTrigger",
                                      "strCliCaptureHelpOscSamples",
                                      "strCliCaptureHelpLaMore",
                                      "strCliWhyPreTriggerBuffer",
                                      "strCliWhyPreTriggerStream",
                                      "strCliWhyNotYesNo",
                                      "strCliWhyNotStreamRate",
                                      "strCliCannotBeWritten",
                                      "strCliNotLogicOsc",
                                      "strCliNotLogicSpectrum",
                                      "strCliNotLogicRec",
                                      "strCliWhyNotOscPeriod"};

// Turns a loop index into an id. Every loop in this file stays within 0 to kMessageTextCount - 1,
// so each cast names an existing enumerator.
MessageTextId Id(int i) {
    return static_cast<MessageTextId>(i);
}

TEST(MessageTexts, NamesAndOrder) {
    // ASSERT rather than EXPECT because the loops below index kExpectedNames up to
    // kMessageTextCount - 1. If the enum held more ids than the array, going on would read past
    // its end.
    ASSERT_EQ(std::size(kExpectedNames), size_t(quarvel::kMessageTextCount));
    for (int i = 0; i < quarvel::kMessageTextCount; ++i) {
        // The index is streamed on failure, so a mismatch names the position where the order
        // broke.
        EXPECT_EQ(MessageTexts::name(Id(i)), kExpectedNames[i]) << i;
        // find gets the name in upper case and must still return the same id. For example,
        // "STRREPLACEFILE" yields id 0, so lookup ignores case.
        EXPECT_EQ(MessageTexts::find(QString::fromLatin1(kExpectedNames[i]).toUpper()), Id(i));
    }
    // An unknown name gives an empty optional, not a default id, so callers can tell it apart from
    // any real text.
    EXPECT_EQ(MessageTexts::find(u"strNoSuchText"), std::nullopt);
    // The default table is laid out in enum order, so entry i must carry id i. Otherwise a default
    // would be attached to the wrong message.
    for (int i = 0; i < quarvel::kMessageTextCount; ++i)
        EXPECT_EQ(quarvel::detail::kDefaultMessageTexts[i].id, Id(i)) << "default text out of place at " << i;
}

// Walks the ids in enum order and collects the names of those that isKeyed reports as false. The
// expected list is therefore in enum order: strNoFindRecentFile (position 1), then the two strPCA
// texts that sit next to each other.
TEST(MessageTexts, ThreeTextsHaveNoKey) {
    QStringList unkeyed;
    for (int i = 0; i < quarvel::kMessageTextCount; ++i)
        if (!MessageTexts::isKeyed(Id(i))) unkeyed.append(MessageTexts::name(Id(i)));
    // Exactly these three are unkeyed. Adding a key to one of them, or removing one from any other
    // text, changes this list.
    EXPECT_EQ(unkeyed, QStringList({"strNoFindRecentFile", "strPCAFrecGen", "strPCADutyPWM"}));
}

TEST(MessageTexts, DefaultsAreRussianInMemoryForm) {
    // A default-constructed object holds the built-in defaults, with no file loaded.
    const MessageTexts texts;
    // Counts the non-CLI defaults whose first character is a space. The bool from startsWith adds
    // 0 or 1.
    int leadingBlanks = 0;
    for (int i = 0; i < quarvel::kMessageTextCount; ++i) {
        const QString& t = texts.text(Id(i));
        // Every id has a non-empty default, so lookups of any message never show a blank.
        EXPECT_FALSE(t.isEmpty()) << i;
        // In memory, line breaks are real control characters, as the strNoFindRecentFile default
        // below shows with "\r". They are not the $13$ or $10$ markers, and no text starts with
        // '$'.
        EXPECT_FALSE(t.contains("$13$") || t.contains("$10$") || t.startsWith(u'$')) << i;
        // quarvel-cli's help comes in blocks, some of which begin with an indented option.
        if (!MessageTexts::name(Id(i)).startsWith("strCli")) leadingBlanks += t.startsWith(u' ');
    }
    // Pinning the exact count catches both a new default with a stray leading blank and a
    // deliberate one that got trimmed.
    EXPECT_EQ(leadingBlanks, 17); // the unit suffixes, the grid headers and strTermSatusByte
    // strLangPreView holds a short language tag rather than a sentence.
    EXPECT_EQ(texts.text(MessageTextId::strLangPreView), "RU");
    // The two unkeyed strPCA texts default to English wording, each with a single %s.
    EXPECT_EQ(texts.text(MessageTextId::strPCAFrecGen), "Frequency generator %s");
    EXPECT_EQ(texts.text(MessageTextId::strPCADutyPWM), "PWM duty ratio %s, frequency 7.8125 kHz");
    // The leading blank is part of the text and is one of the 17 counted above.
    EXPECT_EQ(texts.text(MessageTextId::strLan1WrTblCode), QString::fromUtf16(u" Код"));
    // The default keeps "\r" as its line break and has one %s for the file name.
    EXPECT_EQ(texts.text(MessageTextId::strNoFindRecentFile),
              QString::fromUtf16(
                  u"Не удалось найти выбранный файл:\r%s\rВозможно, файл был перемещен или удален."));
}

TEST(MessageTexts, FormattingIsSafeAndUsesTheCurrentText) {
    MessageTexts texts;
    // format fills the current text's placeholders from the argument list. Here %4x turns 0x1F
    // into "1F" padded to width 4 with two spaces, and the result uses capital hex digits even
    // though the placeholder is a lower-case x.
    EXPECT_EQ(texts.format(MessageTextId::strInitError, {0x1F}),
              QString::fromUtf16(u"Ошибка инициализации. Код:   1F"));
    // Accepted because the new text keeps the single %4x of the default.
    ASSERT_TRUE(texts.set(MessageTextId::strInitError, "Initialization error. Code: %4x"));
    // After set, format uses the replacement text with the same argument handling.
    EXPECT_EQ(texts.format(MessageTextId::strInitError, {0x1F}), "Initialization error. Code:   1F");
    // With no arguments, the placeholder is left in the text as written, so a missing argument is
    // never read.
    EXPECT_EQ(texts.format(MessageTextId::strInitError, {}), "Initialization error. Code: %4x");
}

TEST(MessageTexts, TextWithOtherPlaceholdersIsRefused) {
    MessageTexts texts;
    // Kept so that each refusal below, and the reset at the end, can be checked against the
    // default.
    const QString before = texts.text(MessageTextId::strExchangeError);
    const char* refused[] = {
        "Code: %s, %s",        // kinds differ
        "Description: %s",     // one missing
        "%8x %s %d",           // one more
        "Description %s, %8x", // order differs
    };
    for (const char* t : refused) {
        // The four texts differ from the default in the kind, count or order of their
        // placeholders, and each is refused.
        EXPECT_FALSE(texts.set(MessageTextId::strExchangeError, t)) << t;
        // A refused set leaves the previous text in place rather than storing the refused one.
        EXPECT_EQ(texts.text(MessageTextId::strExchangeError), before);
    }
    // Accepted although the width, flags and case differ (%X against %8x, %-20s against %s). Only
    // the kind and order of the placeholders are compared, and %% is a literal percent, not a
    // placeholder.
    EXPECT_TRUE(texts.set(MessageTextId::strExchangeError, "Error %X (%-20s) 100%%"));
    // strChOn has no placeholders, since the plain "An" on the next line is accepted. Adding %d is
    // therefore refused.
    EXPECT_FALSE(texts.set(MessageTextId::strChOn, "On %d"));
    EXPECT_TRUE(texts.set(MessageTextId::strChOn, "An"));
    // resetToDefaults puts back the built-in texts, so the strExchangeError replacement stored
    // above is gone.
    texts.resetToDefaults();
    EXPECT_EQ(texts.text(MessageTextId::strExchangeError), before);
}

} // namespace
