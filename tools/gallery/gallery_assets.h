// The fixed files of a gallery site: its style sheet and the scripts of the
// index and the model pages, written into the site's viewer/ folder beside
// the three.js files. The scripts are classic scripts (no modules), so that
// the pages work opened from disk as well as from a web server.
#pragma once

namespace zelvrml::tool {
namespace gallery {

// viewer/gallery.css
extern const char kStyleSheet[];
// viewer/index.js: reads window.ZEL_GALLERY (gallery-data.js) and shows the
// grid: filter by name and status, sort, pages.
extern const char kIndexScript[];
// viewer/model.js: reads window.ZEL_MODEL and window.ZEL_GLB (the model's
// binary glTF as base64) and shows it with orbit, zoom and pan.
extern const char kModelScript[];
// The inline script at the top of every page: records script errors and
// console errors in the page (html data-errors, #zel-errors), so that a
// page tells whether it ran cleanly.
extern const char kErrorHook[];

}  // namespace gallery
}  // namespace zelvrml::tool
