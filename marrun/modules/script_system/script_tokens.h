// Keyword ids of the built-in keyword table that the script system reads and writes. They are fixed ids of the
// table, so binary saves and packages carry the same numbers on every machine.
#pragma once

#include <cstdint>

namespace NScriptTokens
{
constexpr int32_t kName = 27;
constexpr int32_t kColor = 86;
constexpr int32_t kEffect = 89;
constexpr int32_t kTarget = 107;
constexpr int32_t kText = 143;
constexpr int32_t kIdentity = 219;
constexpr int32_t kType = 225;
constexpr int32_t kData = 240;
constexpr int32_t kNone = 357;
constexpr int32_t kPicture = 464;
constexpr int32_t kValue = 722;
constexpr int32_t kList = 849;
constexpr int32_t kItem = 850;
constexpr int32_t kFlag = 900;
constexpr int32_t kTick = 901;
constexpr int32_t kYes = 1038;
constexpr int32_t kNo = 1039;
constexpr int32_t kCustomTooltip = 1105;
constexpr int32_t kHiddenEffect = 1106;
constexpr int32_t kShowAsTooltip = 1107;
constexpr int32_t kCustom = 1108;
constexpr int32_t kLimit = 1109;
constexpr int32_t kAlternativeLimit = 1110;
constexpr int32_t kElse = 1111;
constexpr int32_t kElseIf = 1112;
constexpr int32_t kIf = 1113;
constexpr int32_t kCount = 1114;
constexpr int32_t kDebugLog = 1115;
constexpr int32_t kSaveScopeAs = 1116;
constexpr int32_t kSaveTemporaryScopeAs = 1117;
constexpr int32_t kWhile = 1118;
constexpr int32_t kIsInList = 1123;
constexpr int32_t kTriggerIf = 1170;
constexpr int32_t kTriggerElseIf = 1171;
constexpr int32_t kTriggerElse = 1172;
constexpr int32_t kDelay = 1203;
constexpr int32_t kNot = 1272;
constexpr int32_t kInvalid = 1276;
constexpr int32_t kBoolean = 1280;
constexpr int32_t kCompareValue = 1293;
constexpr int32_t kNamedScriptValue = 1296;
constexpr int32_t kDays = 1300;
constexpr int32_t kMonths = 1301;
constexpr int32_t kYears = 1302;
constexpr int32_t kRandomEvents = 1303;
constexpr int32_t kEvents = 1304;
constexpr int32_t kFirstValid = 1305;
constexpr int32_t kRandomOnAction = 1306;
constexpr int32_t kOnActions = 1307;
constexpr int32_t kFirstValidOnAction = 1308;
constexpr int32_t kFallback = 1309;
constexpr int32_t kWeightMultiplier = 1310;
constexpr int32_t kTrigger = 1311;
constexpr int32_t kScope = 1315;
constexpr int32_t kFrom = 1320;
constexpr int32_t kWeeks = 1327;
constexpr int32_t kVariables = 1365;
constexpr int32_t kVar = 1367;
constexpr int32_t kLocalVar = 1368;
constexpr int32_t kGlobalVar = 1369;
constexpr int32_t kEventTargetComparisonTrigger = 1374;
constexpr int32_t kContextTrigger = 1375;
constexpr int32_t kSwitch = 1419;
constexpr int32_t kFallbackEvent = 1428;
constexpr int32_t kChanceToHappen = 1444;
constexpr int32_t kChanceOfNoEvent = 1445;
constexpr int32_t kDebugLogDetails = 1459;
constexpr int32_t kRandomValid = 1462;
constexpr int32_t kAnd = 10018;
constexpr int32_t kOr = 10019;
constexpr int32_t kRoot = 10077;
constexpr int32_t kPrev = 10079;
constexpr int32_t kThis = 10080;
constexpr int32_t kSeed = 10098;
constexpr int32_t kDesc = 10175;
constexpr int32_t kHidden = 10300;
constexpr int32_t kNor = 10439;
constexpr int32_t kTriggeredDesc = 10624;
constexpr int32_t kEveryValid = 10625;
constexpr int32_t kEventTargets = 10869;
}  // namespace NScriptTokens
