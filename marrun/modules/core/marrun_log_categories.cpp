// Log categories of the shared game library.
#include "log/qel_log.h"

// id, name
static const SLogCategoryRow kMarrunLogCategories[] = {
    {65542, "Code Revisions"},
    {65543, "Custom Automation Statistics"},
    {65544, "Dedicated Server Output"},
};
static const CLogCategoryTable s_MarrunLogCategories(kMarrunLogCategories);
