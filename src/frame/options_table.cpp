#include "frame/options_table.h"

#include "frame/ModePage.h"

#include <QAbstractButton>
#include <QWidget>

namespace quarvel {

const std::vector<OptionRow>& OptionRows() {
    using K = OptionKind;
    static const std::vector<OptionRow> rows = {
        {kPageOsc, "cbOscTdBufIndex", K::IndexList, "count_osc_index_buf", 0, 39},
        {kPageOsc, "udOscBufPreTrigger", K::UpDown, "count_osc_pass_sample_buf", 8, 200, 4},
        {kPageOsc, "cbOscForceSmallBuf", K::Check, "osc_force_small_buf"},
        {kPageOsc, "cbOscPipeSize", K::NumberList, "count_osc_sample_pipe"},
        {kPageOsc, "udOscPipePreTrigger", K::UpDown, "count_osc_pass_sample_pipe", 10, 1000, 10},
        {kPageOsc, "cbOscDisableAverage", K::Check, "osc_disable_average"},
        {kPageOsc, "cbOscAvtoOnFlt", K::Check, "osc_avto_on_flt"},
        {kPageOsc, "cbOscAvtoOnTrigger", K::Check, "osc_avto_on_trigger"},
        {kPageOsc, "rbOscSnapA", K::SignalRadio, "f_snap_trigger_level_ch1"},
        {kPageOsc, "rbOscSnapB", K::SignalRadio, "f_snap_trigger_level_ch2"},
        {kPageOsc, "cbOscViewIcon", K::PanelShown, "pnOscViewReadType"},
        {kPageFFT, "cbFFTFdBufIndex", K::IndexList, "count_fft_index_buf", 0, 39},
        {kPageFFT, "cbFFTPipeSize", K::NumberList, "count_fft_sample_pipe"},
        {kPageFFT, "cbFFTDisableAverage", K::Check, "fft_disable_average"},
        {kPageFFT, "cbFFTAvtoOnFlt", K::Check, "fft_avto_on_flt"},
        {kPageFFT, "udFFTCountKNIHam", K::UpDown, "fft_count_kni_ham", 2, 10, 1},
        {kPageFFT, "cbFFTViewIcon", K::PanelShown, "pnFFTViewReadType"},
        {kPageRec, "cbRecIndexDisable", K::IndexList, "count_rec_index_disable", 0, 32},
        {kPageRec, "cbRecIndexHide", K::IndexList, "count_rec_index_hide", 0, 32},
        {kPageRec, "cbRecScaleByTd", K::Check, "rec_scale_by_Td"},
        {kPageRec, "cbRecAskMarkerColor", K::Check, "rec_ask_marker_color"},
        {kPageRec, "cbRecAskMarkerComent", K::Check, "rec_ask_marker_coment"},
        {kPageRec, "cbRecDisableAverage", K::Check, "rec_disable_average"},
        {kPageRec, "cbRecFastCalc", K::Check, "rec_fast_calc"},
        {kPageRec, "cbRecDrawNoAllPoints", K::Check, "rec_draw_no_all_points"},
        {kPageRec, "cbRecHideTime", K::Check, "rec_hide_time"},
        {kPageRec, "cbRecDynamicMem", K::Check, "rec_dynamic_mem"},
        {kPageRec, "cbRecTimeInUs", K::Check, "rec_time_in_us"},
        {kPageRec, "cbRecBlockReading", K::Check, "rec_block_reading"},
        {kPageLAN, "cbLANFdBufIndex", K::IndexList, "lan_index_buf", 0, 27},
        {kPageLAN, "udLANBufPreTrigger", K::UpDown, "lan_pre_trg_buf", 8, 120, 8},
        {kPageLAN, "cbLANPipeSize", K::IndexList, "lan_mem_size_index", 0, 16},
        {kPageLAN, "udLANPipePreTrigger", K::UpDown, "lan_pre_trg_pipe_pr", 1, 99, 1},
        {kPageLAN, "cbLANUseCh", K::ChannelMask, "lan_use_ch_mask"},
        {kPageLAN, "cbLANChExtSmpl", K::IndexList, "lan_ch_ext_smpl", 0, 7},
        {kPageLAN, "cbLanBusAInverse", K::Check, "LanBusAInverse"},
        {kPageLAN, "cbLanAvtoOnTrigger", K::Check, "lan_avto_on_trigger"},
        {kPageLAN, "cbLanPassGroupFind", K::Check, "f_lan_pass_group_find"},
        {kPageLAN, "cbLANViewIcon", K::PanelShown, "pnLANViewReadType"},
    };
    return rows;
}

QStringList PipeSizeItems() {
    return {"2048", "4096", "8192", "16384", "32768", "65536"};
}

QStringList LanPipeSizeItems() {
    QStringList items;
    for (int i = 0; i < 17; ++i) {
        const long long size = 4096LL << i;
        items << (size < (1LL << 20) ? QStringLiteral("%1 K").arg(size >> 10)
                                     : QStringLiteral("%1 M").arg(size >> 20));
    }
    return items;
}

QStringList ExternalClockItems() {
    QStringList items;
    for (int i = 0; i < 8; ++i)
        items << QStringLiteral("B.%1").arg(i);
    return items;
}

bool OptionRange(const QString& variable, int& low, int& high) {
    for (const OptionRow& row : OptionRows()) {
        if (variable != QLatin1String(row.variable)) continue;
        if (row.kind != OptionKind::IndexList && row.kind != OptionKind::UpDown) return false;
        low = row.low;
        high = row.high;
        return true;
    }
    return false;
}

QWidget* OptionNamedWidget(const QWidget& root, const QString& name) {
    return root.findChild<QWidget*>(name);
}

unsigned char CheckBoxesToMask(const QWidget& window, const QString& prefix) {
    unsigned mask = 0;
    for (int i = 0; i < 8; ++i)
        if (auto* box = window.findChild<QAbstractButton*>(prefix + QString::number(i));
            box && box->isChecked())
            mask |= 1u << i;
    return static_cast<unsigned char>(mask);
}

void MaskToCheckBoxes(QWidget& window, const QString& prefix, unsigned mask) {
    for (int i = 0; i < 8; ++i)
        if (auto* box = window.findChild<QAbstractButton*>(prefix + QString::number(i)))
            box->setChecked((mask >> i) & 1u);
}

} // namespace quarvel
