#pragma once
// How the web view paints the page: Skia on the graphics card, or Skia on the
// processor where the GL renderer is software anyway (llvmpipe, softpipe, or no
// DRI device). There the GPU path only adds a software GPU's shader compiles,
// painting workers and memory to the same processor's work, and its GL compositor
// costs more for each frame than painting the changed part afresh: a page painted
// on the processor is composed there too (the web view's hardware acceleration is off).
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pelmora::platform {

// WebKit's web process paints with Skia on the processor when this is set and not "0".
inline constexpr const char* kCpuPaintingVariable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

// What the machine's OpenGL is, asked once before the first web view.
class GlRenderer {
 public:
  virtual ~GlRenderer() = default;
  // A DRI device node under /dev/dri; without one every GL renderer is software.
  virtual bool has_dri_device() const = 0;
  // The GL driver WebKit would use: "driver <name>" where EGL names it (Mesa), else
  // GL_RENDERER of a context made for the question; none when EGL cannot start.
  virtual std::optional<std::string> name() const = 0;
};

// The machine's: /dev/dri, then an EGL context made and dropped at once.
std::unique_ptr<GlRenderer> system_gl_renderer();

enum class Painting { Gpu, Cpu };

struct PaintingChoice {
  Painting painting = Painting::Gpu;
  std::string why;  // for the log
};

// Mesa's software renderers, by their GL_RENDERER text or driver name.
bool is_software_renderer(std::string_view renderer);

// The processor without a DRI device, without a GL context, or with a software
// renderer; the graphics card otherwise. Asks for the renderer only when there is a device.
PaintingChoice choose_painting(const GlRenderer& gl);

// Call before the first web view, while no other thread reads the environment.
// A value of kCpuPaintingVariable the user set stands and the renderer is not asked;
// otherwise the choice is exported for the web process. Logs the painting once at INFO.
Painting set_up_page_painting(const GlRenderer& gl);

}  // namespace pelmora::platform
