// The page as an installed app: the service worker that keeps its files for
// starts with no network, and the keys given back to the game when it is
// embedded in another page and clicked into.
(function () {
  if ("serviceWorker" in navigator && window.isSecureContext) {
    window.addEventListener("load", function () {
      // Without it the game still plays; it only needs the network to start.
      navigator.serviceWorker.register("service_worker.js").catch(function () {});
    });
  }

  // Embedded in a frame of another page, the keys go to the frame only once
  // something in it has the focus. A press anywhere on the game's stage
  // gives the canvas the focus, even where a handler keeps the press from
  // moving it (as one that reads touches does); a pointer press comes first
  // for the mouse, a pen and a finger alike.
  const canvas = document.getElementById("canvas");
  document.getElementById("stage").addEventListener("pointerdown", function (event) {
    if (event.target.closest("button") === null) canvas.focus({preventScroll: true});
  }, true);
})();
