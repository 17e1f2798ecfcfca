/*
 * Holds the gallery's style sheet and browser scripts as raw string literals; nothing here runs as
 * C++. The scripts take their input from globals on window and report their state through data
 * attributes on the html and body elements, which a program driving a browser can read. The error
 * hook has to run first, since it counts only what fails after it. The index script builds cards
 * whose class names must match the style sheet, and the model script decodes a glTF file and hands
 * it to three.js. Both look up fixed element ids, so renaming an id or class means changing every
 * text that uses it.
 */
#include "tools/gallery/gallery_assets.h"

namespace zelvrml::tool {
namespace gallery {

// Two custom properties tune the grid: --card is the least card width (240px unless set) and
// --aspect the thumbnail shape, which the index script sets from the picture size. In a grid 960px
// wide with 14px gaps, three 240px cards fit and a fourth does not, so each of the three grows to
// about 311px. The badge classes s-ok, s-warnings and s-failed are built in the index script from
// a file's status. In .model, minmax(0, 1fr) lets the view column shrink below its canvas's width.
// #view is positioned so that its tools, note and message are placed against it.
const char kStyleSheet[] = R"CSS(/* zelvrml gallery */
* { box-sizing: border-box; }
body { margin: 0; font: 14px/1.4 system-ui, sans-serif; color: #222; background: #fafafa; }
header { padding: 12px 20px; background: #2d3e50; color: #fff; }
header h1 { margin: 0; font-size: 20px; font-weight: 600; }
header a { color: #cfe3ff; }
header .sub { font-size: 13px; color: #c8d2dc; }
.controls { display: flex; flex-wrap: wrap; gap: 8px 16px; align-items: center;
            padding: 10px 20px; background: #eef1f4; border-bottom: 1px solid #d8dde2; }
.controls input[type=search] { width: 18em; padding: 4px 6px; }
.controls .count { color: #555; }
.pager button { margin: 0 2px; }
.grid { display: grid; grid-template-columns: repeat(auto-fill, minmax(var(--card, 240px), 1fr));
        gap: 14px; padding: 16px 20px; }
.card { background: #fff; border: 1px solid #dde1e5; border-radius: 6px; overflow: hidden;
        display: flex; flex-direction: column; }
.card > a.thumb { display: block; background: #fff; aspect-ratio: var(--aspect, 4 / 3); text-decoration: none;
                  border-bottom: 1px solid #eee; }
.card img { display: block; width: 100%; height: 100%; object-fit: contain; }
.card .none { display: flex; width: 100%; height: 100%; align-items: center; justify-content: center;
              color: #999; background: #f3f3f3; font-size: 13px; padding: 8px; text-align: center; }
.card .body { padding: 8px 10px; }
.card .name { font-weight: 600; word-break: break-all; }
.card .name a { color: inherit; text-decoration: none; }
.card .facts { color: #555; font-size: 12.5px; }
.badge { display: inline-block; padding: 0 6px; border-radius: 8px; font-size: 12px; }
.s-ok { background: #dff3e2; color: #1e6b2c; }
.s-warnings { background: #fff1cc; color: #7a5800; }
.s-failed { background: #fbdada; color: #8c1c1c; }
.error { color: #8c1c1c; font-size: 12.5px; word-break: break-word; }
.model { display: grid; grid-template-columns: minmax(0, 1fr) 340px; min-height: calc(100vh - 60px); }
#view { position: relative; background: #eef0f3; min-height: 480px; }
#view canvas { display: block; width: 100%; height: 100%; }
#view .tools { position: absolute; top: 8px; left: 8px; }
#view .note { position: absolute; bottom: 8px; left: 8px; color: #666; font-size: 12px; }
#view .message { position: absolute; inset: 0; display: flex; align-items: center;
                 justify-content: center; color: #777; }
aside { padding: 12px 16px; border-left: 1px solid #d8dde2; background: #fff; overflow: auto; }
aside h2 { font-size: 15px; margin: 16px 0 6px; }
aside table { border-collapse: collapse; width: 100%; font-size: 13px; }
aside td { padding: 2px 4px; vertical-align: top; border-bottom: 1px solid #f0f0f0;
           overflow-wrap: anywhere; }
aside td:first-child { color: #555; white-space: nowrap; }
aside ul { padding-left: 18px; margin: 4px 0; font-size: 13px; }
#zel-errors { display: none; }
@media (max-width: 800px) { .model { grid-template-columns: 1fr; } }
)CSS";

// Sets data-errors to 0 at once, so that a page with no such attribute is one where the hook did
// not run. The error listener captures, because a failed script or image load does not bubble up
// to window; such an event has no message, so the source address of its element is noted instead.
// The count rises immediately, but the text waits for DOMContentLoaded while the page is still
// being parsed, as #zel-errors may not exist yet. The console.error wrapper notes its arguments
// and then calls the original, so the browser's console still shows them.
const char kErrorHook[] = R"JS((function () {
  var root = document.documentElement, errors = 0;
  function note(text) {
    errors += 1;
    root.setAttribute('data-errors', String(errors));
    var run = function () {
      var pre = document.getElementById('zel-errors');
      if (pre) pre.textContent += text + '\n';
    };
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', run);
    else run();
  }
  root.setAttribute('data-errors', '0');
  window.addEventListener('error', function (e) {
    note('error: ' + (e.message || (e.target && e.target.src) || 'resource failed'));
  }, true);
  window.addEventListener('unhandledrejection', function (e) {
    note('unhandled rejection: ' + (e.reason && e.reason.message || e.reason));
  });
  var original = console.error;
  console.error = function () {
    note('console.error: ' + Array.prototype.join.call(arguments, ' '));
    return original.apply(console, arguments);
  };
})();
)JS";

// Every change of filter, status, sort or page updates state and calls show(), which rebuilds the
// grid and pager from it. With 250 matches and 120 a page there are 3 pages, and the last starts
// at 240 and shows 10 cards. A new filter or status returns to the first page, a new sort keeps
// the page, and show() clamps a page past the end. filter() yields a new array, so sorting leaves
// the loaded data's order alone. Sorting by status puts failed files first. Names go in through
// textContent, so markup characters in them show as plain text.
const char kIndexScript[] = R"JS((function () {
  'use strict';
  var data = window.ZEL_GALLERY || { files: [] };
  var files = data.files;
  var perPage = 120;
  var state = { filter: '', status: 'all', sort: 'name', page: 0 };
  var byId = function (id) { return document.getElementById(id); };
  var grid = byId('grid'), count = byId('count'), pager = byId('pager');
  var loaded = 0, broken = 0;

  function make(tag, className, text) {
    var node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }
  function bytes(n) {
    if (n < 1024) return n + ' B';
    if (n < 1048576) return (n / 1024).toFixed(1) + ' KB';
    return (n / 1048576).toFixed(1) + ' MB';
  }
  function number(n) { return Number(n).toLocaleString('en-US'); }
  var order = { ok: 0, warnings: 1, failed: 2 };
  var sorters = {
    name: function (a, b) { return a.name.localeCompare(b.name) || a.path.localeCompare(b.path); },
    size: function (a, b) { return b.size - a.size; },
    triangles: function (a, b) { return b.triangles - a.triangles; },
    warnings: function (a, b) { return b.warnings - a.warnings; },
    status: function (a, b) { return order[b.status] - order[a.status] || sorters.name(a, b); }
  };
  function matching() {
    var q = state.filter.toLowerCase();
    var list = files.filter(function (f) {
      if (state.status !== 'all' && f.status !== state.status) return false;
      return !q || f.name.toLowerCase().indexOf(q) >= 0 || f.path.toLowerCase().indexOf(q) >= 0;
    });
    return list.sort(sorters[state.sort] || sorters.name);
  }
  function thumbLoaded(ok) {
    if (ok) loaded += 1; else broken += 1;
    document.body.setAttribute('data-thumbnails-loaded', String(loaded));
    document.body.setAttribute('data-thumbnails-broken', String(broken));
  }
  function card(f) {
    var c = make('div', 'card');
    c.setAttribute('data-status', f.status);
    var link = make('a', 'thumb');
    link.href = 'models/' + f.id + '.html';
    if (f.thumbnail) {
      var img = make('img');
      img.loading = 'lazy';
      img.alt = f.name;
      img.width = data.width;
      img.height = data.height;
      img.onload = function () { thumbLoaded(true); };
      img.onerror = function () { thumbLoaded(false); };
      img.src = 'models/' + f.thumbnail;
      link.appendChild(img);
    } else {
      link.appendChild(make('span', 'none', f.status === 'failed' ? 'not loaded' : 'nothing to draw'));
    }
    c.appendChild(link);
    var body = make('div', 'body');
    var name = make('div', 'name');
    var a = make('a', '', f.name);
    a.href = link.href;
    a.title = f.path;
    name.appendChild(a);
    body.appendChild(name);
    body.appendChild(make('div', 'facts', bytes(f.size) + ' \u00b7 ' + number(f.triangles) +
                                           ' triangles \u00b7 ' + number(f.warnings) + ' warnings'));
    var badge = make('span', 'badge s-' + f.status, f.status);
    var line = make('div', 'facts');
    line.appendChild(badge);
    body.appendChild(line);
    if (f.error) body.appendChild(make('div', 'error', f.error));
    c.appendChild(body);
    return c;
  }
  function show() {
    var list = matching();
    var pages = Math.max(1, Math.ceil(list.length / perPage));
    if (state.page >= pages) state.page = pages - 1;
    var start = state.page * perPage;
    var shown = list.slice(start, start + perPage);
    grid.textContent = '';
    var fragment = document.createDocumentFragment();
    shown.forEach(function (f) { fragment.appendChild(card(f)); });
    grid.appendChild(fragment);
    count.textContent = list.length === files.length
      ? files.length + ' files'
      : list.length + ' of ' + files.length + ' files';
    pager.textContent = '';
    if (pages > 1) {
      var prev = make('button', '', '\u2039 previous');
      prev.disabled = state.page === 0;
      prev.onclick = function () { state.page -= 1; show(); window.scrollTo(0, 0); };
      var next = make('button', '', 'next \u203a');
      next.disabled = state.page + 1 >= pages;
      next.onclick = function () { state.page += 1; show(); window.scrollTo(0, 0); };
      pager.appendChild(prev);
      pager.appendChild(make('span', '', ' page ' + (state.page + 1) + ' of ' + pages + ' '));
      pager.appendChild(next);
    }
    document.body.setAttribute('data-cards', String(shown.length));
    document.body.setAttribute('data-status', 'ready');
  }
  document.body.setAttribute('data-thumbnails-loaded', '0');
  document.body.setAttribute('data-thumbnails-broken', '0');
  document.documentElement.style.setProperty('--aspect', data.width + ' / ' + data.height);
  byId('filter').addEventListener('input', function (e) {
    state.filter = e.target.value; state.page = 0; show();
  });
  byId('status').addEventListener('change', function (e) {
    state.status = e.target.value; state.page = 0; show();
  });
  byId('sort').addEventListener('change', function (e) { state.sort = e.target.value; show(); });
  show();
})();
)JS";

const char kModelScript[] = R"JS((function () {
  'use strict';
  var model = window.ZEL_MODEL || {};
  var view = document.getElementById('view');
  var body = document.body;
  function status(text) { body.setAttribute('data-status', text); }
  function message(text) {
    var box = document.createElement('div');
    box.className = 'message';
    box.textContent = text;
    view.appendChild(box);
  }
  if (!window.ZEL_GLB) {
    message(model.failed ? 'The file did not load.' : 'No 3D view for this file.');
    status('no-model');
    return;
  }
  if (!window.THREE || !THREE.GLTFLoader || !THREE.OrbitControls) {
    message('The viewer scripts are missing.');
    console.error('three.js, GLTFLoader or OrbitControls did not load');
    status('error');
    return;
  }
  var renderer;
  try {
    renderer = new THREE.WebGLRenderer({ antialias: true, preserveDrawingBuffer: true });
  } catch (e) {
    message('This browser cannot show WebGL.');
    status('no-webgl');
    return;
  }
  renderer.outputEncoding = THREE.sRGBEncoding;
  renderer.setPixelRatio(window.devicePixelRatio || 1);
  renderer.setClearColor(0xeef0f3, 1);
  view.insertBefore(renderer.domElement, view.firstChild);

  var scene = new THREE.Scene();
  scene.add(new THREE.HemisphereLight(0xffffff, 0x8d8d8d, 0.55));
  var camera = new THREE.PerspectiveCamera(45, 1, 0.01, 1000);
  var headlight = new THREE.DirectionalLight(0xffffff, 0.75);
  headlight.position.set(0.3, 0.4, 1);
  camera.add(headlight);
  scene.add(camera);
  var controls = new THREE.OrbitControls(camera, renderer.domElement);
  controls.enableDamping = false;
  var home = null;

  function draw() { renderer.render(scene, camera); }
  function resize() {
    var w = Math.max(1, view.clientWidth), h = Math.max(1, view.clientHeight);
    renderer.setSize(w, h, false);
    camera.aspect = w / h;
    camera.updateProjectionMatrix();
    draw();
  }
  function decode(text) {
    var raw = atob(text), out = new Uint8Array(raw.length);
    for (var i = 0; i < raw.length; i += 1) out[i] = raw.charCodeAt(i);
    return out.buffer;
  }
  // Frames the box from the iso direction, or starts at the file's camera.
  function fit(box, useFileCamera) {
    var center = box.getCenter(new THREE.Vector3());
    var radius = Math.max(box.getSize(new THREE.Vector3()).length() / 2, 1e-6);
    var c = model.camera;
    var target = center.clone();
    if (useFileCamera && c) {
      var position = new THREE.Vector3().fromArray(c.position);
      var direction = new THREE.Vector3().fromArray(c.direction).normalize();
      camera.position.copy(position);
      camera.up.fromArray(c.up).normalize();
      if (c.perspective && c.heightAngle > 0 && c.heightAngle < Math.PI)
        camera.fov = THREE.MathUtils.radToDeg(c.heightAngle);
      // Orbit about the point in front of the camera nearest the model's centre.
      var along = center.clone().sub(position).dot(direction);
      target = position.clone().add(direction.multiplyScalar(Math.max(along, radius * 0.1)));
    } else {
      camera.fov = 45;
      camera.up.set(0, 1, 0);
      var distance = radius / Math.sin(THREE.MathUtils.degToRad(camera.fov / 2)) * 1.25;
      camera.position.copy(center).add(new THREE.Vector3(1, 0.8, 1.2).normalize()
                                           .multiplyScalar(distance));
    }
    var reach = camera.position.distanceTo(center) + radius;
    camera.near = Math.max(reach / 10000, radius / 1000);
    camera.far = reach * 4;
    camera.updateProjectionMatrix();
    controls.target.copy(target);
    controls.update();
    draw();
  }

  var loader = new THREE.GLTFLoader();
  loader.parse(decode(window.ZEL_GLB), '', function (gltf) {
    scene.add(gltf.scene);
    home = new THREE.Box3().setFromObject(gltf.scene);
    resize();
    if (home.isEmpty()) {
      message('Nothing to show.');
      status('empty');
      return;
    }
    fit(home, true);
    controls.addEventListener('change', draw);
    window.addEventListener('resize', resize);
    var reset = document.getElementById('reset');
    if (reset) reset.onclick = function () { fit(home, true); };
    var all = document.getElementById('fit');
    if (all) all.onclick = function () { fit(home, false); };
    status('rendered');
  }, function (error) {
    message('The model could not be shown.');
    console.error('glTF: ' + (error && error.message || error));
    status('error');
  });
})();
)JS";

}  // namespace gallery
}  // namespace zelvrml::tool
