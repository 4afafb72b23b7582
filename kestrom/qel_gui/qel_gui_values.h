// The value kinds of GUI properties: their value types, and the read, convert and write functions that the
// registered properties use.
#pragma once

#include "qel_gui_property.h"
#include "qel_gui_property_functions.h"

#include <Eigen/Core>
#include <cstdint>
#include <functional>
#include <string>

class CQelAudio2EventInfo;
struct SScriptToken;
class CWriter;

// Unaligned, so that a value fits the in-place box of a property.
using CQelGuiVector2f = Eigen::Matrix<float, 2, 1, Eigen::DontAlign>;
using CQelGuiVector2i = Eigen::Matrix<int32_t, 2, 1, Eigen::DontAlign>;
using CQelGuiVector4f = Eigen::Matrix<float, 4, 1, Eigen::DontAlign>;

// A length that is absolute or a fraction of the parent, per component.
template <int N, typename T>
struct CQelGuiPercentValue
{
    // A percent component holds its fraction: 50% is 0.5.
    T m_Values[N] = {};
    bool m_Percent[N] = {};

    bool operator==(const CQelGuiPercentValue& other) const
    {
        for (int index = 0; index < N; ++index)
        {
            if (m_Values[index] != other.m_Values[index] || m_Percent[index] != other.m_Percent[index])
                return false;
        }
        return true;
    }
};

namespace QelGui
{
// A text format replaced by another for one widget; both names lower-cased.
struct SFormatOverride
{
    std::string m_Format;
    std::string m_Override;

    bool operator==(const SFormatOverride& other) const = default;
};
}  // namespace QelGui

// A token text as a number, or a number followed by "%" (then times 0.01 in single precision and flagged);
// the leading number is taken as atof does, no number giving 0.
void ParsePercentComponent(const char* text, float& value, bool& percent);
// The shortest text that reads back as the same component: "50%" for 0.5 flagged, else the float form.
std::string FormatPercentComponent(float value, bool percent);

// Readers of the value kinds. A value that cannot be read is reported on the reader ("Malformed token") and
// stored as the kind's default (false, 0, empty), so the key still counts as given.
bool ReadGuiBoolProperty(CQelGuiContext* context, CReader& reader, int32_t token, SQelGuiFileDesc& desc,
                         bool allowMultiple, SQelGuiDebugData* debugData);
bool ReadGuiIntProperty(CQelGuiContext* context, CReader& reader, int32_t token, SQelGuiFileDesc& desc,
                        bool allowMultiple, SQelGuiDebugData* debugData);
bool ReadGuiUnsignedProperty(CQelGuiContext* context, CReader& reader, int32_t token, SQelGuiFileDesc& desc,
                             bool allowMultiple, SQelGuiDebugData* debugData);
bool ReadGuiFloatProperty(CQelGuiContext* context, CReader& reader, int32_t token, SQelGuiFileDesc& desc,
                          bool allowMultiple, SQelGuiDebugData* debugData);
bool ReadGuiVector2fProperty(CQelGuiContext* context, CReader& reader, int32_t token, SQelGuiFileDesc& desc,
                             bool allowMultiple, SQelGuiDebugData* debugData);
bool ReadGuiVector2iProperty(CQelGuiContext* context, CReader& reader, int32_t token, SQelGuiFileDesc& desc,
                             bool allowMultiple, SQelGuiDebugData* debugData);
bool ReadGuiVector4fProperty(CQelGuiContext* context, CReader& reader, int32_t token, SQelGuiFileDesc& desc,
                             bool allowMultiple, SQelGuiDebugData* debugData);
bool ReadGuiStringProperty(CQelGuiContext* context, CReader& reader, int32_t token, SQelGuiFileDesc& desc,
                           bool allowMultiple, SQelGuiDebugData* debugData);
bool ReadPercentValue(CQelGuiContext* context, CReader& reader, int32_t token, SQelGuiFileDesc& desc,
                      bool allowMultiple, SQelGuiDebugData* debugData);
bool ReadPercentPair(CQelGuiContext* context, CReader& reader, int32_t token, SQelGuiFileDesc& desc, bool allowMultiple,
                     SQelGuiDebugData* debugData);
bool ReadGuiTextListProperty(CQelGuiContext* context, CReader& reader, int32_t token, SQelGuiFileDesc& desc,
                             bool allowMultiple, SQelGuiDebugData* debugData);
bool ReadFormatOverrideProperty(CQelGuiContext* context, CReader& reader, int32_t token, SQelGuiFileDesc& desc,
                                bool allowMultiple, SQelGuiDebugData* debugData);
bool ReadRecursiveProperty(CQelGuiContext* context, CReader& reader, int32_t token, SQelGuiFileDesc& desc,
                           bool allowMultiple, SQelGuiDebugData* debugData);
// Keys that never come from a file: the value is skipped and nothing is added.
bool RefuseGuiPropertyRead(CQelGuiContext* context, CReader& reader, int32_t token, SQelGuiFileDesc& desc,
                           bool allowMultiple, SQelGuiDebugData* debugData);
bool RefuseRecursiveDescRead(CQelGuiContext* context, CReader& reader, int32_t token, SQelGuiFileDesc& desc,
                             bool allowMultiple, SQelGuiDebugData* debugData);

// Converters.
// The value unchanged.
bool ConvertAnyProperty(CQelGuiContext* context, const SQelGuiProperty& property, const SQelGuiResolvedDesc& resolved,
                        SQelGuiOptimizedDesc& optimized, bool allowMultiple);
// Nothing is passed on (structural keys, "recursive").
bool ConvertNothing(CQelGuiContext* context, const SQelGuiProperty& property, const SQelGuiResolvedDesc& resolved,
                    SQelGuiOptimizedDesc& optimized, bool allowMultiple);
// The nested description, resolved with its parent, optimized and added.
bool ConvertWidgetProperty(CQelGuiContext* context, const SQelGuiProperty& property,
                           const SQelGuiResolvedDesc& resolved, SQelGuiOptimizedDesc& optimized, bool allowMultiple);
bool ConvertRecursiveDescProperty(CQelGuiContext* context, const SQelGuiProperty& property,
                                  const SQelGuiResolvedDesc& resolved, SQelGuiOptimizedDesc& optimized,
                                  bool allowMultiple);
// The statement of a "datacontext" value, kept as text until the data system compiles GUI statements.
bool ConvertDataContextProperty(CQelGuiContext* context, const SQelGuiProperty& property,
                                const SQelGuiResolvedDesc& resolved, SQelGuiOptimizedDesc& optimized,
                                bool allowMultiple);
bool ConvertGfxTypeProperty(CQelGuiContext* context, const SQelGuiProperty& property,
                            const SQelGuiResolvedDesc& resolved, SQelGuiOptimizedDesc& optimized, bool allowMultiple);
bool ConvertSoundProperty(CQelGuiContext* context, const SQelGuiProperty& property, const SQelGuiResolvedDesc& resolved,
                          SQelGuiOptimizedDesc& optimized, bool allowMultiple);
bool ConvertDefaultSoundProperty(CQelGuiContext* context, const SQelGuiProperty& property,
                                 const SQelGuiResolvedDesc& resolved, SQelGuiOptimizedDesc& optimized,
                                 bool allowMultiple);
bool RefuseDataProperty(CQelGuiContext* context, const SQelGuiProperty& property, const SQelGuiResolvedDesc& resolved,
                        SQelGuiOptimizedDesc& optimized, bool allowMultiple);
// The plain value is accepted and not passed on; only a data-bound value reaches the widget.
bool AcceptPlainProperty(CQelGuiContext* context, const SQelGuiProperty& property, const SQelGuiResolvedDesc& resolved,
                         SQelGuiOptimizedDesc& optimized, bool allowMultiple);

// The sound event named by a text property; null for an empty name, a property that is not text, or no audio.
CQelAudio2EventInfo* FindSoundEvent(const SQelGuiProperty& property, bool reportMissing);

// Writers.
bool WriteGuiBoolProperty(CQelGuiContext* context, CWriter& writer, const SQelGuiProperty& property);
bool WriteGuiIntProperty(CQelGuiContext* context, CWriter& writer, const SQelGuiProperty& property);
bool WriteGuiUnsignedProperty(CQelGuiContext* context, CWriter& writer, const SQelGuiProperty& property);
bool WriteGuiFloatProperty(CQelGuiContext* context, CWriter& writer, const SQelGuiProperty& property);
bool WriteGuiVector2fProperty(CQelGuiContext* context, CWriter& writer, const SQelGuiProperty& property);
bool WriteGuiVector2iProperty(CQelGuiContext* context, CWriter& writer, const SQelGuiProperty& property);
bool WriteGuiVector4fProperty(CQelGuiContext* context, CWriter& writer, const SQelGuiProperty& property);
bool WriteGuiPercentValueProperty(CQelGuiContext* context, CWriter& writer, const SQelGuiProperty& property);
bool WriteGuiPercentPairProperty(CQelGuiContext* context, CWriter& writer, const SQelGuiProperty& property);
// Double quotes, except for the keys whose values are keywords written bare.
bool WriteGuiStringProperty(CQelGuiContext* context, CWriter& writer, const SQelGuiProperty& property);
bool WriteGuiTextListProperty(CQelGuiContext* context, CWriter& writer, const SQelGuiProperty& property);
bool WriteFormatOverrideProperty(CQelGuiContext* context, CWriter& writer, const SQelGuiProperty& property);
bool WriteRecursiveProperty(CQelGuiContext* context, CWriter& writer, const SQelGuiProperty& property);
bool RefuseRecursiveDescWrite(CQelGuiContext* context, CWriter& writer, const SQelGuiProperty& property);
// Whether a text-valued key writes its value without quotes.
bool IsBareGuiTextKey(int32_t token);

// Value blocks: calls item with each token up to the closing brace (consumed) or the end of input, scripted
// variables resolved; a nested block is reported and skipped. The reader stands on the opening brace.
void ReadGuiValueItems(CReader& reader, const std::function<void(const SScriptToken& token)>& item);
// A brace block of numbers after the key. Exact blocks need exactly count numbers ("Malformed token");
// others report a missing brace as "expected { after ..." and drop extra items. False without a brace.
bool ReadGuiFloatBlock(CReader& reader, float* values, int32_t count, bool exact);
bool ReadGuiIntBlock(CReader& reader, int32_t* values, int32_t count, bool exact);
// Skips the value's block, if it is one, without a report.
void SkipGuiValueBlock(CReader& reader);
// The value stands on a plain token: a block given where a single value belongs is reported and skipped.
bool IsGuiScalarValue(CReader& reader);
