#include "OpenGL4/gfx_gl4_master_context.h"
#include "gfx_master_context.h"
#include "gfx_render_context.h"
#include "log/qel_log.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

TEST(Gl4MasterContext, WithoutAWindowItRefusesToStart)
{
    CScopedRecordingLogger log;
    CGfxMasterContext device(new CGfxGL4MasterContext, GFX_RENDER_TYPE_OPENGL);
    EXPECT_FALSE(device.Init(SGfxDeviceSetup()));
    EXPECT_EQ(log.Count(LOG_KESTROM_ERROR, "The OpenGL renderer needs a window"), 1);
    EXPECT_EQ(device.GetMainRenderContext(), nullptr);
}
