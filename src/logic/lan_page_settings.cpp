// The logic-analyser page's rows of the settings file and its options.
#include "frame/page_settings.h"
#include "logic/LANGeneratorEditor.h"
#include "logic/LANInstrumentPage.h"
#include "ui_LANInstrumentPage.h"

#include <QAbstractButton>

namespace quarvel {

// Each row ties an options-dialog control to a settings key and the page value behind it, clamped
// to the given range: lan_pre_trg_buf stays within 8..120 in steps of 8, and lan_pre_trg_pipe_pr
// within 1..99. The line mask goes through the page's getter and setter, and the last row ties the
// icon box to whether the read-type panel is shown.
std::vector<OptionRow> LANInstrumentPage::Options() {
    using K = OptionKind;
    return {
        IntegerOption(&OptionControls::cbLANFdBufIndex, K::IndexList, "lan_index_buf", lan_index_buf)
            .clamped(0, 27),
        IntegerOption(&OptionControls::udLANBufPreTrigger, K::UpDown, "lan_pre_trg_buf", lan_pre_trg_buf)
            .clamped(8, 120)
            .steps(8),
        IntegerOption(&OptionControls::cbLANPipeSize, K::IndexList, "lan_mem_size_index", lan_mem_size_index)
            .clamped(0, 16),
        IntegerOption(&OptionControls::udLANPipePreTrigger, K::UpDown, "lan_pre_trg_pipe_pr",
                      lan_pre_trg_pipe_pr)
            .clamped(1, 99),
        IntegerOption(&OptionControls::cbLANChExtSmpl, K::IndexList, "lan_ch_ext_smpl", lan_ch_ext_smpl)
            .clamped(0, 7),
        IntegerOption(
            &OptionControls::cbLANUseCh, K::ChannelMask, "lan_use_ch_mask", [this] { return LanUseChMask(); },
            [this](int mask) { SetLanUseChMask(mask); }),
        SwitchOption(&OptionControls::cbLanBusAInverse, K::Check, "LanBusAInverse", LanBusAInverse),
        SwitchOption(&OptionControls::cbLanAvtoOnTrigger, K::Check, "lan_avto_on_trigger",
                     lan_avto_on_trigger),
        SwitchOption(&OptionControls::cbLanPassGroupFind, K::Check, "f_lan_pass_group_find",
                     f_lan_pass_group_find),
        PanelShownOption(&OptionControls::cbLANViewIcon, "pnLANViewReadTypeVisible", ui_->pnLANViewReadType),
    };
}

// The page's headered grid is the one its generator editor holds.
QTableWidget* LANInstrumentPage::HeaderedGrid() const {
    return generator_->Grid();
}

// Only two places give rows: the two mode buttons under the "main" key at MainFirst, and the rate
// knob at MainSecond. Any other place gets an empty list.
std::vector<SettingsRow> LANInstrumentPage::SettingsRows(PageSettingsPlace place) {
    std::vector<SettingsRow> rows;
    if (place == PageSettingsPlace::DisplayModes)
        for (QAbstractButton* button : {ui_->sbLANModeBusG, ui_->sbLANModeBusA})
            rows.push_back(ButtonKey(SettingsStep::MainFirst, "main", button));
    if (place == PageSettingsPlace::RateKnobs)
        rows.push_back(KnobKey(SettingsStep::MainSecond, ui_->knLANFrecDiv));
    return rows;
}

} // namespace quarvel
