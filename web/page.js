// The page around the game (put in front of loopchase.js): the canvas scaled
// to the window, full screen, the pointer lock, the messages, the buttons
// that download and import the record files, and the recording of every
// game, shared as a link or a file and watched from either.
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

  // The hint line, after what the page has to say.
  function hint(text) { byId("note").textContent = text; }

  // The canvas has the size of the game's screen once the game opens it.
  function fit() {
    const area = stage.getBoundingClientRect();
    const scale = Module.loopchaseScale(canvas.width, canvas.height, area.width, area.height,
                                        window.devicePixelRatio || 1);
    canvas.style.width = (canvas.width * scale) + "px";
    canvas.style.height = (canvas.height * scale) + "px";
  }
  window.addEventListener("resize", fit);
  document.addEventListener("fullscreenchange", fit);
  fit();

  function switchFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (stage.requestFullscreen) {
      stage.requestFullscreen().catch(function () { note("This browser would not go full screen."); });
    } else {
      // No Fullscreen API (a phone's Safari): the game fills the page's viewport.
      document.body.classList.toggle("filled");
      fit();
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

  byId("again").addEventListener("click", function () {
    history.replaceState(null, "", location.pathname + location.search);
    location.reload();
  });

  // Recordings. The page records every game it plays, in memory
  // (/recording.lcr, a packed recording); after the game it offers a link
  // that holds the recording in its fragment ("#r=" and its base64url;
  // nothing goes to a server) and the file. Opening such a link, a score
  // board's watch link ("#watch=/recordings/ID", fetched from the server the
  // page came from and from nowhere else), or dropping a recording onto the
  // page, watches it at the game's pace, as the desktop's --watch does. The
  // game's own reader checks the bytes, whatever brought them.
  const recordingPath = "/recording.lcr";
  const watchedPath = "/watched.lcr";
  const largestLinkBytes = 64 * 1024;        // a longer recording is offered as a file only
  const largestWatchedBytes = 16 * 1024 * 1024;  // the reader's own limit
  const digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

  function base64url(bytes) {
    let text = "";
    for (let i = 0; i < bytes.length; i += 3) {
      const group = bytes[i] << 16 | (bytes[i + 1] || 0) << 8 | (bytes[i + 2] || 0);
      const count = Math.min(4, Math.ceil((bytes.length - i) * 4 / 3));
      for (let k = 0; k < count; ++k) text += digits[group >> (18 - 6 * k) & 63];
    }
    return text;
  }

  // The bytes of base64url text of at most `largest` bytes, or null.
  function bytesOf(text, largest) {
    if (text.length > Math.ceil(largest * 4 / 3) || !/^[A-Za-z0-9_-]*$/.test(text) ||
        text.length % 4 === 1) {
      return null;
    }
    const bytes = new Uint8Array(Math.floor(text.length * 3 / 4));
    let bits = 0, count = 0, at = 0;
    for (const c of text) {
      bits = bits << 6 | digits.indexOf(c);
      count += 6;
      if (count >= 8) {
        count -= 8;
        bytes[at++] = bits >> count & 255;
      }
    }
    return bytes;
  }

  // A board's recording, by the path its watch link names: on this
  // server, under /recordings/ and by the recording's SHA-256 only.
  function boardRecordingPath(text) {
    return /^\/recordings\/[0-9a-f]{64}$/.test(text) ? text : null;
  }

  // What this start watches: {bytes} in hand, {path} of a board's recording
  // to fetch, or null to play.
  function watched() {
    const dropped = sessionStorage.getItem("loopchase-watch");
    if (dropped !== null) {
      sessionStorage.removeItem("loopchase-watch");
      const bytes = bytesOf(dropped, largestWatchedBytes);
      return bytes === null ? null : {bytes: bytes};
    }
    if (location.hash.startsWith("#r=")) {
      const bytes = bytesOf(location.hash.slice(3), largestLinkBytes);
      if (bytes === null) note("This link holds no recording the game can read.");
      return bytes === null ? null : {bytes: bytes};
    }
    if (location.hash.startsWith("#watch=")) {
      const path = boardRecordingPath(location.hash.slice(7));
      if (path === null) note("This link names no recording of a score board.");
      return path === null ? null : {path: path};
    }
    return null;
  }

  // The body of an answer, read no further than `largest` bytes.
  function bodyOf(response, largest) {
    if (!response.body) return Promise.resolve(new Uint8Array(0));
    const reader = response.body.getReader();
    const parts = [];
    let length = 0;
    function next() {
      return reader.read().then(function (step) {
        if (step.done) {
          const bytes = new Uint8Array(length);
          let at = 0;
          for (const part of parts) {
            bytes.set(part, at);
            at += part.length;
          }
          return bytes;
        }
        length += step.value.length;
        if (length > largest) {
          reader.cancel();
          throw new Error("it is larger than a recording may be");
        }
        parts.push(step.value);
        return next();
      });
    }
    return next();
  }

  // A board's recording from the server the page came from: a request to
  // any other origin, or sent on to one, fails.
  function fetchRecording(path) {
    return fetch(path, {mode: "same-origin", credentials: "omit", redirect: "error", cache: "no-store"})
      .catch(function () { throw new Error("the server could not be reached"); })
      .then(function (response) {
        if (response.status === 404) throw new Error("this server keeps no such game");
        if (!response.ok) throw new Error("the server answered " + response.status);
        return bodyOf(response, largestWatchedBytes);
      });
  }

  // The watched bytes in the game's file before it starts: a board's
  // recording holds the start until it has come.
  function putWatched(what) {
    if (what.bytes) {
      FS.writeFile(watchedPath, what.bytes);
      hint("Watching a recorded game; Esc ends it.");
      return;
    }
    addRunDependency("loopchase-watch");
    fetchRecording(what.path).then(function (bytes) {
      FS.writeFile(watchedPath, bytes);
      hint("Watching a game from this server's score board; Esc ends it.");
      removeRunDependency("loopchase-watch");
    }, function (error) {
      tell("The game of this link could not be watched: " + error.message + ".", true);
    });
  }

  const toWatch = watched();
  if (toWatch !== null) {
    Module.arguments = ["--watch", watchedPath];
    Module.preRun = [].concat(Module.preRun || [], [function () { putWatched(toWatch); }]);
  } else {
    Module.arguments = ["--record", recordingPath];
  }

  function recording() {
    try {
      return FS.readFile(recordingPath);
    } catch (error) {
      return null;
    }
  }

  // The recording of the game played here, once it has ended (what the
  // score board's button sends); null before then, and for a watch.
  let gameEnded = false;
  Module.loopchaseGameRecording = function () {
    const bytes = gameEnded && toWatch === null ? recording() : null;
    return bytes !== null && bytes.length > 0 ? bytes : null;
  };

  function offerRecording() {
    const bytes = Module.loopchaseGameRecording();
    if (bytes === null) return;
    byId("download-recording").hidden = false;
    byId("share").hidden = false;
    byId("share").disabled = bytes.length > largestLinkBytes;
    if (bytes.length > largestLinkBytes) {
      note("This game's recording is too long for a link: download it and send the file.");
    }
  }

  byId("share").addEventListener("click", function () {
    const bytes = recording();
    if (bytes === null || bytes.length > largestLinkBytes) return;
    const field = byId("share-link");
    field.value = location.origin + location.pathname + "#r=" + base64url(bytes);
    field.hidden = false;
    field.select();
    if (navigator.clipboard) navigator.clipboard.writeText(field.value).catch(function () {});
  });

  byId("download-recording").addEventListener("click", function () {
    const bytes = recording();
    if (bytes === null) return;
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([bytes], {type: "application/octet-stream"}));
    link.download = "loopchase.lcr";
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function () { URL.revokeObjectURL(link.href); }, 10000);
  });

  // A recording dropped onto the page is watched: the page starts again
  // with it (kept in this tab's session storage for the one start).
  document.addEventListener("dragover", function (event) { event.preventDefault(); });
  document.addEventListener("drop", function (event) {
    event.preventDefault();
    const file = event.dataTransfer && event.dataTransfer.files[0];
    if (!file) return;
    if (file.size > largestWatchedBytes) {
      note("That file is larger than a recording may be.");
      return;
    }
    file.arrayBuffer().then(function (data) {
      try {
        sessionStorage.setItem("loopchase-watch", base64url(new Uint8Array(data)));
      } catch (error) {
        note("This browser would not hold the file to watch it.");
        return;
      }
      history.replaceState(null, "", location.pathname + location.search);
      location.reload();
    });
  });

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
    tell(toWatch !== null ? "The recording has ended." : "The game has ended.", true);
    gameEnded = true;
    offerRecording();
    window.dispatchEvent(new Event("loopchase-game-recorded"));
  };
  Module.onImportTookNothing = function () {
    note("None of the chosen records beats one kept here (the pictures come with the high.dat " +
         "that holds their scores).");
  };
  Module.onAbort = function () {
    if (!noWebAssembly) tell("The game stopped on an error.", true);
  };
  Module.print = function () {};
  // A watch that stops early (the game differs from the recording, or the
  // recording was cut short) says why in one line: the page shows it.
  Module.printErr = function (text) {
    console.warn(text);
    if (toWatch !== null) note(text);
  };
})();
