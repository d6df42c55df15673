// The page around the game (put in front of loopchase.js): the canvas scaled
// to the window, full screen, the pointer lock, the messages, and the
// buttons that download and import the record files.
(function () {
  const stage = document.getElementById("stage");
  const canvas = document.getElementById("canvas");
  const bar = document.getElementById("bar");

  function byId(id) { return document.getElementById(id); }

  function tell(text, offerAgain) {
    byId("message-text").textContent = text;
    byId("again").hidden = !offerAgain;
    byId("message").classList.add("shown");
  }

  function note(text) { byId("problem").textContent = text; }

  // The largest size of the screen's aspect that fits, whole pixels of the
  // page; the canvas scales with crisp pixels (image-rendering in the style).
  // The canvas has the size of the game's screen once the game opens it.
  function fit() {
    const width = canvas.width;
    const height = canvas.height;
    const areaWidth = stage.clientWidth;
    const areaHeight = stage.clientHeight;
    const scale = Math.min(areaWidth / width, areaHeight / height);
    canvas.style.width = Math.max(1, Math.floor(width * scale)) + "px";
    canvas.style.height = Math.max(1, Math.floor(height * scale)) + "px";
  }
  window.addEventListener("resize", fit);
  document.addEventListener("fullscreenchange", fit);
  fit();

  function switchFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (stage.requestFullscreen) {
      stage.requestFullscreen().catch(function () { note("This browser would not go full screen."); });
    }
  }
  byId("full-screen").addEventListener("click", function () { switchFullScreen(); canvas.focus(); });
  window.addEventListener("keydown", function (event) {
    if (event.altKey && (event.code === "Enter" || event.code === "NumpadEnter")) {
      event.preventDefault();
      if (!event.repeat) switchFullScreen();
    }
  });

  // The game steers by the pointer's offset from the centre and puts the
  // pointer there before every run: that needs the pointer lock, which a
  // page gets only on a click.
  canvas.addEventListener("mousedown", function () {
    canvas.focus();
    if (document.pointerLockElement !== canvas && canvas.requestPointerLock) {
      const asked = canvas.requestPointerLock();
      if (asked && asked.catch) asked.catch(function () {});
    }
  });
  canvas.addEventListener("contextmenu", function (event) { event.preventDefault(); });

  // The buttons of the bar keep no focus, so that keys go to the game.
  for (const button of bar.querySelectorAll("button")) {
    button.addEventListener("mouseup", function () { button.blur(); });
  }

  byId("download").addEventListener("click", function () {
    const files = Module.loopchaseRecordFiles ? Module.loopchaseRecordFiles() : [];
    if (files.length === 0) {
      note("There are no records yet.");
      return;
    }
    for (const file of files) {
      const link = document.createElement("a");
      link.href = URL.createObjectURL(new Blob([file.bytes], {type: "application/octet-stream"}));
      link.download = file.name;
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(function () { URL.revokeObjectURL(link.href); }, 10000);
    }
  });

  // Imported records take the place of lower ones kept here and take effect
  // when the game starts again, which it does at once.
  byId("import").addEventListener("click", function () { byId("import-files").click(); });
  byId("import-files").addEventListener("change", function (event) {
    const chosen = Array.from(event.target.files || []);
    event.target.value = "";
    if (chosen.length === 0 || !Module.loopchaseImportRecords) return;
    if (Module.loopchaseStorage() !== "kept") {
      note("Without the browser's storage imported records could not be kept.");
      return;
    }
    if (!window.confirm("Take the chosen records (high.dat and its pictures high0.bmp, high1.bmp, " +
                        "high2.bmp) where they beat those kept in this browser, and start the game again?")) {
      return;
    }
    Promise.all(chosen.map(function (file) {
      return file.arrayBuffer().then(function (data) {
        return {name: file.name, bytes: new Uint8Array(data)};
      });
    })).then(Module.loopchaseImportRecords).then(function (placed) {
      if (placed.length === 0) {
        note("None of the chosen files can be a record.");
        return;
      }
      location.reload();
    });
  });

  byId("again").addEventListener("click", function () { location.reload(); });

  const noWebAssembly = typeof WebAssembly !== "object" || typeof WebAssembly.instantiate !== "function";
  if (noWebAssembly) {
    tell("This browser cannot run the game: it has no WebAssembly.", false);
  }

  Module.canvas = canvas;
  Module.onScreenOpened = fit;
  Module.onStorageLost = function () {
    note("This browser would not open its storage for this page (a private window may refuse it): " +
         "the game plays, but keeps no records.");
  };
  Module.onGameEnded = function () {
    if (document.pointerLockElement) document.exitPointerLock();
    tell("The game has ended.", true);
  };
  Module.onImportTookNothing = function () {
    note("None of the chosen records beats one kept here (the pictures come with the high.dat " +
         "that holds their scores).");
  };
  Module.onAbort = function () {
    if (!noWebAssembly) tell("The game stopped on an error.", true);
  };
  Module.print = function () {};
  Module.printErr = function (text) { console.warn(text); };
})();
