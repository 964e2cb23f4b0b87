// Request values in the code page of the programs (Windows-1252). The
// programs read every byte of a query or form value as one Windows-1252
// character, so encodeURIComponent (UTF-8: "Ø" as two bytes) would store two
// wrong letters; these send and read each character as its one byte.
"use strict";

// Characters of the bytes 0x80 to 0x9F; "\0" for the five the code page
// leaves undefined.
var kxHighChars = "\u20AC\0\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160\u2039\u0152\0\u017D\0" +
  "\0\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u02DC\u2122\u0161\u203A\u0153\0\u017E\u0178";

// The byte of a character, or -1 where the code page lacks it.
function kxByte(ch) {
  var c = ch.charCodeAt(0);
  if (c < 0x80 || c >= 0xA0 && c <= 0xFF) return c;
  var high = ch == "\0" ? -1 : kxHighChars.indexOf(ch);
  return high >= 0 ? 0x80 + high : -1;
}

// A value for a query or form body: every character as its byte ("%D8" for
// "Ø", "%96" for the en dash); one the code page lacks as "?".
function kxEscape(text) {
  text = String(text);
  var out = "";
  for (var i = 0; i < text.length; i++) {
    var b = kxByte(text.charAt(i));
    if (b < 0) b = 0x3F;
    if (b < 0x80) out += encodeURIComponent(String.fromCharCode(b));
    else out += "%" + b.toString(16).toUpperCase();
  }
  return out;
}

// The text of a query value the programs wrote ("+" a blank, each "%XX" one
// Windows-1252 byte); never throws, unlike decodeURIComponent.
function kxUnescape(raw) {
  return String(raw).replace(/\+/g, " ").replace(/%([0-9A-Fa-f]{2})/g, function (all, hex) {
    var b = parseInt(hex, 16);
    if (b < 0x80 || b >= 0xA0) return String.fromCharCode(b);
    var ch = kxHighChars.charAt(b - 0x80);
    return ch == "\0" ? "?" : ch;
  });
}

// A value of this page's query (search: window.location.search unless
// given); "" when it has none.
function kxQueryValue(name, search) {
  if (search === undefined) search = window.location.search;
  var pairs = String(search).replace(/^\?/, "").split("&");
  for (var i = 0; i < pairs.length; i++) {
    var eq = pairs[i].indexOf("=");
    if (eq >= 0 && pairs[i].substring(0, eq) == name) return kxUnescape(pairs[i].substring(eq + 1));
  }
  return "";
}
