// The script file "scr_texture_prefetch": after a flush of every texture, only the pages of
// the group asked for (or of one texture pointer) are sent to video memory.
#include "game/support/kfl.h"
#include "graphics/texture/TextureTable.h"

KFL_FILE(scr_texture_prefetch)

// Serves: scr_texture_prefetch.
// The page a texture pointer lies on (-1 for none): the page built-ins take page ids only.
static kfl::Value scr_texture_prefetch_page(kfl::Ref texture) {
  return kfl::Value(static_cast<double>(Texture_HandleToIndex(Texture_ArgHandle(texture.raw(), 0), nullptr)));
}

// Local function of scr_texture_prefetch: try_prefetch(tex), whether the page was ready
KFL_LOCAL(scr_texture_prefetch, scr_texture_prefetch, try_prefetch) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::truthy(f.builtin("texture_is_ready"_b, a[0]))) {
    f.builtin("texture_prefetch"_b, a[0]);
    return f.ret(true);
  }
  f.builtin("show_debug_message"_b, "WARN scr_texture_prefetch: Texture was not ready and could not be pre-fetched"_s);
  return f.ret(false);
}

// scr_texture_prefetch(texture_group = "Default")
KFL_SCRIPT(scr_texture_prefetch, scr_texture_prefetch) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  kfl::Value try_prefetch = f.local_function(scr_texture_prefetch_try_prefetch);
  a.default_to(0, "Default"_s);
  f.builtin("draw_texture_flush"_b);
  if (kfl::truthy(f.builtin("is_string"_b, a[0]))) {
    kfl::Value textures = f.builtin("texturegroup_get_textures"_b, a[0]);
    for (kfl::Value i = 0.0; kfl::lt(i, f.builtin("array_length"_b, textures)); ++i) {
      f.call(try_prefetch, kfl::at(textures, kfl::to_int(i)));
    }
  } else if (kfl::truthy(f.builtin("is_ptr"_b, a[0]))) {
    // ruling 22.4: a texture pointer is mapped to its page
    f.call(try_prefetch, scr_texture_prefetch_page(a[0]));
  } else {
    kfl::throw_value("ERROR scr_texture_prefetch: Must provide either the name of a texture group or a texture pointer"_s);
  }
  return f.ret();
}
