#pragma once

#include "Protocol.h"

namespace kt9 {

// The record's fields, as bits, for laying some fields of one record over
// another: a profile over the router's record, a `kt9ctl set` over it, the
// fields a simulated router keeps on a save.
enum class RecordField : quint8 {
    Rate = 0x01,
    Rts = 0x02,
    Dtr = 0x04,
    Listen = 0x08,
    StopBits = 0x10,
    Isolated = 0x20,
};
using RecordFields = quint8; // RecordField bits

inline constexpr RecordFields kShortRecordFields = RecordFields(RecordField::Rate) |
                                                   RecordFields(RecordField::Rts) |
                                                   RecordFields(RecordField::Dtr);
inline constexpr RecordFields kAllRecordFields =
    kShortRecordFields | RecordFields(RecordField::Listen) | RecordFields(RecordField::StopBits) |
    RecordFields(RecordField::Isolated);

// The fields a record carries: a short one only the first three.
[[nodiscard]] constexpr RecordFields fieldsOf(const ConfigRecord& record) {
    return record.extended ? kAllRecordFields : kShortRecordFields;
}

// `base` with `fields` taken from `over`. Whether the result is extended
// stays `base`'s: it says what the router reports, not what was laid on it.
[[nodiscard]] ConfigRecord overlaid(ConfigRecord base, const ConfigRecord& over,
                                    RecordFields fields);

} // namespace kt9
