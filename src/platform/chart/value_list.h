#pragma once

#include <cstddef>
#include <vector>

namespace quarvel {

// One value list of a chart series (its X or its Y values): a contiguous array of doubles with the count,
// element access, appending and clearing the pages need. Minimum, maximum and total are kept up to date on
// appending, so automatic axes and the recorder's statistics cost nothing per repaint; writes through Set
// or MutableData make them be recomputed once at the next query.
class ValueList {
public:
    int Count() const { return static_cast<int>(values_.size()); }
    bool Empty() const { return values_.empty(); }
    double Value(int i) const { return values_[static_cast<size_t>(i)]; }
    double operator[](int i) const { return values_[static_cast<size_t>(i)]; }
    double First() const { return values_.front(); }
    double Last() const { return values_.back(); }
    const double* Data() const { return values_.data(); }

    void Append(double v) {
        if (statsValid_) {
            if (values_.empty()) {
                min_ = max_ = v;
                ascending_ = true;
            } else {
                if (v < min_) min_ = v;
                if (v > max_) max_ = v;
                if (v < values_.back()) ascending_ = false;
            }
            total_ += v;
        }
        values_.push_back(v);
    }
    void Set(int i, double v) {
        values_[static_cast<size_t>(i)] = v;
        statsValid_ = false;
    }
    void Assign(const double* values, int count);
    void Clear();
    void Reserve(int capacity) { values_.reserve(static_cast<size_t>(capacity)); }
    int Capacity() const { return static_cast<int>(values_.capacity()); }
    // Resizes the list (new entries are 0) and hands out the storage for bulk writing.
    double* MutableData(int count);
    // Multiplies every value (a change of axis unit).
    void Scale(double factor);

    double MinValue() const;
    double MaxValue() const;
    double Total() const;
    // True when every value is at least the one before it (X values of time series).
    bool Ascending() const;

    // The values are date-times in days (the recorder's time axis).
    bool DateTime() const { return dateTime_; }
    void SetDateTime(bool on) { dateTime_ = on; }

private:
    void Recompute() const;

    std::vector<double> values_;
    mutable double min_ = 0.0;
    mutable double max_ = 0.0;
    mutable double total_ = 0.0;
    mutable bool ascending_ = true;
    mutable bool statsValid_ = true;
    bool dateTime_ = false;
};

} // namespace quarvel
