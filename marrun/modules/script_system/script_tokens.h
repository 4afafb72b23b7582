// Keyword ids of the built-in keyword table that the script system reads and writes. They are fixed ids of the
// table, so binary saves and packages carry the same numbers on every machine.
#pragma once

#include <cstdint>

namespace NScriptTokens
{
constexpr int32_t kName = 27;
constexpr int32_t kColor = 86;
constexpr int32_t kIdentity = 219;
constexpr int32_t kType = 225;
constexpr int32_t kData = 240;
constexpr int32_t kNone = 357;
constexpr int32_t kValue = 722;
constexpr int32_t kList = 849;
constexpr int32_t kItem = 850;
constexpr int32_t kFlag = 900;
constexpr int32_t kTick = 901;
constexpr int32_t kYes = 1038;
constexpr int32_t kNo = 1039;
constexpr int32_t kLimit = 1109;
constexpr int32_t kDebugLog = 1115;
constexpr int32_t kTriggerIf = 1170;
constexpr int32_t kTriggerElseIf = 1171;
constexpr int32_t kTriggerElse = 1172;
constexpr int32_t kNot = 1272;
constexpr int32_t kBoolean = 1280;
constexpr int32_t kCompareValue = 1293;
constexpr int32_t kNamedScriptValue = 1296;
constexpr int32_t kScope = 1315;
constexpr int32_t kFrom = 1320;
constexpr int32_t kVariables = 1365;
constexpr int32_t kContextTrigger = 1375;
constexpr int32_t kDebugLogDetails = 1459;
constexpr int32_t kAnd = 10018;
constexpr int32_t kOr = 10019;
constexpr int32_t kRoot = 10077;
constexpr int32_t kPrev = 10079;
constexpr int32_t kThis = 10080;
constexpr int32_t kSeed = 10098;
constexpr int32_t kHidden = 10300;
constexpr int32_t kNor = 10439;
constexpr int32_t kEventTargets = 10869;
}  // namespace NScriptTokens
