/*
 * Covers the bulk writes and scaling of a value list, and its lazily computed statistics. Any
 * write other than Append marks minimum, maximum, total and ordering as stale. The first query
 * after that rescans all values once and marks them valid again.
 */
#include "platform/chart/value_list.h"

#include "platform/chart/decimate.h"

#include <algorithm>

namespace quarvel {

void ValueList::Assign(const double* values, int count) {
    // A negative count is taken as zero.
    values_.assign(values, values + std::max(count, 0));
    statsValid_ = false;
}

void ValueList::Clear() {
    values_.clear();
    // An empty list has all statistics 0 and counts as ascending, so they stay valid without a
    // scan.
    min_ = max_ = total_ = 0.0;
    ascending_ = true;
    statsValid_ = true;
}

double* ValueList::MutableData(int count) {
    values_.resize(static_cast<size_t>(std::max(count, 0)));
    statsValid_ = false;
    return values_.data();
}

void ValueList::Scale(double factor) {
    for (double& v : values_)
        v *= factor;
    // A negative factor reverses the order, so ascending has to be rescanned as well as the
    // extremes.
    statsValid_ = false;
}

void ValueList::Recompute() const {
    min_ = max_ = total_ = 0.0;
    ascending_ = true;
    if (!values_.empty()) {
        MinMaxOf(values_.data(), Count(), min_, max_);
        double total = 0.0;
        bool ascending = true;
        for (size_t i = 0; i < values_.size(); ++i) {
            total += values_[i];
            // Equal neighbours keep the list ascending: 1, 2, 2, 3 is ascending, 1, 3, 2 is not.
            if (i > 0 && values_[i] < values_[i - 1]) ascending = false;
        }
        total_ = total;
        ascending_ = ascending;
    }
    statsValid_ = true;
}

double ValueList::MinValue() const {
    if (!statsValid_) Recompute();
    return min_;
}

double ValueList::MaxValue() const {
    if (!statsValid_) Recompute();
    return max_;
}

double ValueList::Total() const {
    if (!statsValid_) Recompute();
    return total_;
}

bool ValueList::Ascending() const {
    if (!statsValid_) Recompute();
    return ascending_;
}

} // namespace quarvel
