// Page scripts of the workspace frames: the main menu, the navigation and
// the menu frames call these to load pages into the named frames.
//
// Frames (all named, so forms may target them): uppe (holding uppe1, the
// upper navigation, and uppe2, a page's top frame), nav, nere and main.

function kxFrame(name) {
  var t = window.top;
  if (name == 'uppe1' || name == 'uppe2') {
    return t.frames['uppe'] ? t.frames['uppe'].frames[name] : null;
  }
  return t.frames[name] || null;
}

function kxLoad(name, url) {
  var f = kxFrame(name);
  if (f && url) f.location.href = url;
}

// The BodyWidth of the navigation pages, so that their names are cut to
// the navigation frame's own width: KX_Browse takes a window width and
// subtracts the frames beside the navigation (400 pixels for the project
// navigation, 500 for the project administration, given as reserved).
function kxBodyWidth(reserved) {
  var nav = kxFrame('nav');
  var width = 0;
  try {
    width = nav ? (nav.innerWidth || (nav.document.body ? nav.document.body.clientWidth : 0) || 0) : 0;
  } catch (e) {
    width = 0;
  }
  return width > 0 ? width + (reserved || 400) : 0;
}

// Only a program of our own CGI folder, e.g. KX_ProjectCard.exe.
function kxIsProgram(name) {
  return /^[A-Za-z][A-Za-z0-9_]*\.exe$/.test(name);
}

// Marks the chosen entry of a menu page: the image with that name.
function kxMark(index) {
  var imgs = document.images;
  for (var i = 0; i < imgs.length; i++) {
    if (imgs[i].name == '' + index) imgs[i].className = 'chosen';
    else if (imgs[i].className == 'chosen') imgs[i].className = '';
  }
}

// A page pair: its top page into uppe2 and its main page into main.
function reloadPage(topUrl, mainUrl, index) {
  kxLoad('uppe2', topUrl);
  kxLoad('main', mainUrl);
  if (index != null) kxMark(index);
  return false;
}

function loadMain(url, index) {
  kxLoad('uppe2', '../blank.htm');
  kxLoad('main', url);
  if (index != null) kxMark(index);
  return false;
}

function loadNav(url) {
  kxLoad('nav', url);
  return false;
}

// The project navigation (0) or the project administration (1).
function loadProject(kind) {
  var what = kind == 1 ? 'ProjectAdm=ProjectAdm' : 'Project=Project';
  return loadNav('KX_Browse.exe?' + what + '&BodyWidth=' + kxBodyWidth(kind == 1 ? 500 : 400) + '&FrameSet=KX');
}

// The current project: the lower frame shows it; autoLoad asks for the
// user's most recently edited project.
function loadCurrent(projectId, autoLoad, admin) {
  kxLoad('nere', 'KX_Panel.exe?Nere=Nere&FrameSet=KX&ProjectID=' + (projectId || 0) +
         (autoLoad ? '&LoadProject=1' : '') + (admin ? '&LoadAdmin=1' : ''));
  return false;
}

function openPopup(url, name, width, height) {
  var w = window.open(url, name, 'width=' + (width || 600) + ',height=' + (height || 480) +
                      ',scrollbars=yes,resizable=yes');
  if (w) w.focus();
  return false;
}

// Logging out is a write: a POST from our own page.
function logOut() {
  postForm('KX_SignOff.exe', { Action: 'signOff' }, '_top');
  return false;
}

// Sends a POST of the named fields to a program, opening its answer in target.
function postForm(url, fields, target) {
  var f = document.createElement('form');
  f.method = 'post';
  f.action = url;
  if (target) f.target = target;
  for (var name in fields) {
    var i = document.createElement('input');
    i.type = 'hidden';
    i.name = name;
    i.value = fields[name];
    f.appendChild(i);
  }
  document.body.appendChild(f);
  f.submit();
}

// The project box's search: text folded with the page's foldFrom/foldTo
// (the server's search folding, printed into the page).
function fold(text) {
  var out = '';
  for (var i = 0; i < text.length; i++) {
    var at = foldFrom.indexOf(text.charAt(i));
    out += at >= 0 ? foldTo.charAt(at) : text.charAt(i);
  }
  return out;
}
// Keeps the projects whose whole text holds the search text.
function filterProjects(text) {
  var list = document.forms['navigation'].ProjectID;
  text = fold(text);
  for (var i = 0; i < list.options.length; i++) {
    // The whole text, title uncut, folded by the server.
    var whole = list.options[i].getAttribute('data-search') || '';
    list.options[i].style.display = whole.indexOf(text) >= 0 ? '' : 'none';
  }
}
