// Keeps the page's files so that the game starts with no network after one
// visit. The cache is named after the build (the build writes the hash of
// its files below): a new build is a new worker, which fills a cache of its
// own, takes over at once and drops the caches of older builds, so that the
// next start runs the new build and an update never sticks on an old one.
// The records are not here: they stay in the page's IndexedDB.
"use strict";

const BUILD = "@LOOPCHASE_WEB_BUILD@";
const CACHE = "loopchase-" + BUILD;
const FILES = [
  "./", "index.html", "app.js", "loopchase.js", "loopchase.wasm", "loopchase.webmanifest",
  "icons/loopchase-32.png", "icons/loopchase-48.png", "icons/loopchase-64.png",
  "icons/loopchase-128.png", "icons/loopchase-256.png",
];
const KEPT = new Set(FILES.map(function (file) { return new URL(file, self.registration.scope).href; }));

// Every file from the server itself, never from the browser's HTTP cache,
// which may still hold a file of the build before.
self.addEventListener("install", function (event) {
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    return cache.addAll(FILES.map(function (file) { return new Request(file, {cache: "reload"}); }));
  }).then(function () { return self.skipWaiting(); }));
});

self.addEventListener("activate", function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (name) {
      return name.startsWith("loopchase-") && name !== CACHE;
    }).map(function (name) { return caches.delete(name); }));
  }).then(function () { return self.clients.claim(); }));
});

// A kept file comes from this build's cache, and from the network only
// when the cache has lost it; anything else goes to the network as usual.
// A page opened with a query (a link with "?...") is the same page.
self.addEventListener("fetch", function (event) {
  const request = event.request;
  if (request.method !== "GET") return;
  const url = new URL(request.url);
  url.search = "";
  url.hash = "";
  if (!KEPT.has(url.href)) return;
  event.respondWith(caches.open(CACHE).then(function (cache) {
    return cache.match(url.href).then(function (kept) { return kept || fetch(request); });
  }));
});
