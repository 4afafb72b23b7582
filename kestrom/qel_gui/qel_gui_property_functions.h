// The shapes of the read, convert and write functions that a registered GUI property carries.
#pragma once

#include <cstdint>

class CQelGuiContext;
class CReader;
class CWriter;
struct SQelGuiDebugData;
struct SQelGuiFileDesc;
struct SQelGuiOptimizedDesc;
struct SQelGuiProperty;
struct SQelGuiResolvedDesc;

// Reads the value of one statement (the reader stands on it) and adds the property to the description.
using TQelGuiReadFunction = bool (*)(CQelGuiContext* context, CReader& reader, int32_t token, SQelGuiFileDesc& desc,
                                     bool allowMultiple, SQelGuiDebugData* debugData);
// Adds the converted property to the optimized description, or acts as the property's kind says.
using TQelGuiConvertFunction = bool (*)(CQelGuiContext* context, const SQelGuiProperty& property,
                                        const SQelGuiResolvedDesc& resolved, SQelGuiOptimizedDesc& optimized,
                                        bool allowMultiple);
// Writes the key, " = " and the value; false when the value is not of the kind's type.
using TQelGuiWriteFunction = bool (*)(CQelGuiContext* context, CWriter& writer, const SQelGuiProperty& property);
