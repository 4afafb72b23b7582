#include "marrun_text_icon.h"

std::string MakeTextIcon(const std::string& name)
{
    std::string code;
    code.reserve(name.size() + 2);
    code += TEXT_ICON_START;
    code += name;
    code += TEXT_ICON_END;
    return code;
}
