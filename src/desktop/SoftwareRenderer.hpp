// Tells from an OpenGL renderer string whether OpenGL is only emulated on the processor.
#pragma once

#include <string_view>

namespace desktop {

// True for the software rasterisers a machine without a usable graphics processor ends up
// with: Mesa's llvmpipe, softpipe and swrast (also when reached through zink or lavapipe) and
// Windows' basic render driver under WSL. Renderers of real or host-forwarded GPUs (including
// Mesa drivers that merely name their LLVM version, virgl and VMware's SVGA3D) are not.
bool isSoftwareRenderer(std::string_view glRenderer);

} // namespace desktop
