#include "marrun_launch_state.h"

SMarrunLaunchState& GetMarrunLaunchState()
{
    static SMarrunLaunchState state;
    return state;
}
