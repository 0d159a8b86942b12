// The machine's OpenGL as the web process would meet it: a DRI device node, and
// the driver on Mesa's surfaceless platform (the device platform WebKit paints on),
// else on the default display. Mesa names its driver once the display is up; only
// without that does a context have to be made for GL_RENDERER.
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/page_painting.hpp"

namespace pelmora::platform {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kGlRenderer = 0x1F01;  // GL_RENDERER, without pulling in a GL header
using GetString = const unsigned char* (*)(unsigned);

bool has_extension(const char* list, std::string_view name) {
  if (!list) return false;
  for (std::string_view rest = list; !rest.empty();) {
    const std::size_t space = rest.find(' ');
    if (rest.substr(0, space) == name) return true;
    if (space == std::string_view::npos) break;
    rest.remove_prefix(space + 1);
  }
  return false;
}

EGLDisplay open_display() {
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (has_extension(client, "EGL_MESA_platform_surfaceless")) {
    auto get_platform_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (get_platform_display) {
      EGLDisplay display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
      if (display != EGL_NO_DISPLAY) return display;
    }
  }
  return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

// GL_RENDERER of a current context on `display`; it is made without a surface where
// EGL allows, else on a one-pixel buffer.
std::optional<std::string> renderer_of(EGLDisplay display) {
  if (!eglBindAPI(EGL_OPENGL_ES_API)) return std::nullopt;
  const EGLint config_wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  if (!eglChooseConfig(display, config_wanted, &config, 1, &configs) || configs < 1) return std::nullopt;
  const EGLint context_wanted[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_wanted);
  if (context == EGL_NO_CONTEXT) return std::nullopt;
  EGLSurface surface = EGL_NO_SURFACE;
  if (!has_extension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")) {
    const EGLint one_pixel[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    surface = eglCreatePbufferSurface(display, config, one_pixel);
  }
  std::optional<std::string> renderer;
  if (eglMakeCurrent(display, surface, surface, context)) {
    if (auto get_string = reinterpret_cast<GetString>(eglGetProcAddress("glGetString")))
      if (const unsigned char* text = get_string(kGlRenderer)) renderer = reinterpret_cast<const char*>(text);
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
  eglDestroyContext(display, context);
  return renderer;
}

class SystemGlRenderer final : public GlRenderer {
 public:
  bool has_dri_device() const override {
    std::error_code ec;
    for (fs::directory_iterator it("/dev/dri", ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.starts_with("renderD") || name.starts_with("card")) return true;
    }
    return false;
  }

  std::optional<std::string> name() const override {
    EGLDisplay display = open_display();
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return std::nullopt;
    std::optional<std::string> renderer;
    auto driver_name =
        reinterpret_cast<const char* (*)(EGLDisplay)>(eglGetProcAddress("eglGetDisplayDriverName"));
    if (driver_name && has_extension(eglQueryString(display, EGL_EXTENSIONS), "EGL_MESA_query_driver"))
      if (const char* driver = driver_name(display)) renderer = std::string("driver ") + driver;
    if (!renderer) renderer = renderer_of(display);
    eglTerminate(display);
    eglReleaseThread();
    return renderer;
  }
};

}  // namespace

std::unique_ptr<GlRenderer> system_gl_renderer() { return std::make_unique<SystemGlRenderer>(); }

}  // namespace pelmora::platform
