/*
 * Lays selected fields of one record over a copy of another: a field whose bit is clear keeps the
 * base's value, and the caller's own records stay unchanged.
 */
#include "RecordOverlay.h"

namespace kt9 {

ConfigRecord overlaid(ConfigRecord base, const ConfigRecord& over, RecordFields fields) {
    // With fields at 0x05, rate and DTR come from `over`.
    const auto taken = [fields](RecordField field) { return (fields & RecordFields(field)) != 0; };
    if (taken(RecordField::Rate))
        base.rateIndex = over.rateIndex;
    if (taken(RecordField::Rts))
        base.rtsMask = over.rtsMask;
    if (taken(RecordField::Dtr))
        base.dtrMask = over.dtrMask;
    if (taken(RecordField::Listen))
        base.listenMask = over.listenMask;
    if (taken(RecordField::StopBits))
        base.stopBits = over.stopBits;
    if (taken(RecordField::Isolated))
        base.isolated = over.isolated;
    return base;
}

} // namespace kt9
