/*
 * Checks isSoftwareRenderer on real renderer strings. Emulated rasterisers count as software in
 * any letter case, even when wrapped by another layer such as zink. Hardware drivers whose text
 * merely mentions LLVM, and virtualised GPUs such as virgl or SVGA3D, do not. An empty string is
 * not software.
 */
#include "desktop/SoftwareRenderer.hpp"

#include <gtest/gtest.h>

using namespace desktop;

// Renderer strings as OpenGL reports them on the machines the client meets.
TEST(SoftwareRenderer, TellsEmulatedFromRealGraphics)
{
    struct Row {
        const char* renderer;
        bool software;
    };
    const Row rows[] = {
        { "llvmpipe (LLVM 15.0.6, 256 bits)", true },
        { "LLVMPIPE (LLVM 11.0.1, 128 bits)", true },
        { "softpipe", true },
        { "Software Rasterizer", true },
        { "Mesa DRI swrast", true },
        { "zink Vulkan 1.3(llvmpipe (LLVM 15.0.6, 256 bits) (MESA_LLVMPIPE))", true },
        { "D3D12 (Microsoft Basic Render Driver)", true },
        { "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false },
        { "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false },
        { "NVIDIA GeForce RTX 3060/PCIe/SSE2", false },
        { "virgl (AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64))", false },
        { "SVGA3D; build: RELEASE;  LLVM;", false },
        { "D3D12 (NVIDIA GeForce RTX 3060)", false },
        { "", false },
    };
    for (const Row& row : rows)
        EXPECT_EQ(isSoftwareRenderer(row.renderer), row.software) << row.renderer;
}
