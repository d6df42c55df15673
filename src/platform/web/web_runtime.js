// The browser back end's side in JavaScript (put in front of loopchase.js):
// the sleep of the game's waits, and the record files kept in the browser's
// IndexedDB.

// Sleeping ------------------------------------------------------------------
//
// A wait hands the page its thread until the deadline. Browsers make a
// timer set from inside another timer's callback wait at least 4 ms once
// such timers nest five deep, and every wait would nest in the last one: a
// 4 ms frame would take 5 ms or more. So a timer only ever posts a message,
// and the game goes on from the message's handler; a timer set from there
// is not nested. Timers count whole milliseconds and never fire early: the
// wait asks for the milliseconds left rounded up and ends a little after its
// deadline, which the next frame's shorter wait makes up for (the waits are
// counted from the previous deadline). Waiting out the last fraction with
// messages instead keeps closer to the deadline but keeps a core busy for
// it: in headless Chromium 156, 21 % of a core during a run against 14 %,
// for the same mean period of 4.00 ms.
(function () {
  const channel = new MessageChannel();
  let resume = null;
  channel.port1.onmessage = function () {
    const go_on = resume;
    resume = null;
    if (go_on) go_on();
  };
  // The game goes on until its next wait; when it has none left (no sleep
  // of Asyncify's is pending), the game has ended.
  function resumeSoon(wakeUp) {
    resume = function () {
      wakeUp();
      if (!Asyncify.currData) Module.loopchaseGameEnded();
    };
    channel.port2.postMessage(0);
  }

  Module.loopchaseSleepUntil = function (deadline, wakeUp) {
    Module.loopchaseRecordsAtWait();
    const left = deadline - performance.now();
    if (left > 0) {
      setTimeout(function () { resumeSoon(wakeUp); }, Math.ceil(left));
    } else {
      resumeSoon(wakeUp);
    }
  };
})();

// The record files -----------------------------------------------------------
//
// The game keeps "high.dat" and "high0.bmp" .. "high2.bmp" in its working
// directory. Here that is /loopchase, a file system in memory that is
// filled from IndexedDB before the game starts and written back to it once
// the game has written a file and closed it again: at the next wait of the
// game, and when the game ends. Without IndexedDB (a private window may
// refuse it) the game plays on with the files in memory only.
(function () {
  const directory = "/loopchase";
  const names = ["high.dat", "high0.bmp", "high1.bmp", "high2.bmp"];
  const largest_import = 1 << 20;  // bytes; a record file is far smaller
  let storage = "opening";         // then "kept" or "lost"
  let changed = false;             // a write since the last copy to IndexedDB
  const writing = new Set();       // streams written to and not yet closed
  let copies = Promise.resolve();

  function isRecordPath(path) {
    return typeof path === "string" && path.startsWith(directory + "/");
  }

  function storageLost(reason) {
    if (storage === "lost") return;
    storage = "lost";
    if (Module.onStorageLost) Module.onStorageLost(String(reason));
  }

  // Notes every write into the directory and when the file is closed.
  function followWrites() {
    const write = FS.write;
    FS.write = function (stream) {
      if (isRecordPath(stream.path)) {
        changed = true;
        writing.add(stream);
      }
      return write.apply(FS, arguments);
    };
    const close = FS.close;
    FS.close = function (stream) {
      try {
        return close.apply(FS, arguments);
      } finally {
        writing.delete(stream);
      }
    };
    for (const name of ["rename", "unlink", "truncate"]) {
      const original = FS[name];
      FS[name] = function () {
        changed = true;  // only the game's files are renamed or removed
        return original.apply(FS, arguments);
      };
    }
  }

  // Copies the directory to IndexedDB, after any copy still under way.
  function copyToStorage() {
    copies = copies.then(function () {
      if (storage !== "kept") return;
      return new Promise(function (done) {
        FS.syncfs(false, function (error) {
          if (error) storageLost(error);
          done();
        });
      });
    });
    return copies;
  }

  Module.loopchaseRecordsAtWait = function () {
    if (changed && writing.size === 0) {
      changed = false;
      copyToStorage();
    }
  };

  // The record files there are now, for the page's download button.
  Module.loopchaseRecordFiles = function () {
    const files = [];
    for (const name of names) {
      try {
        files.push({name: name, bytes: FS.readFile(directory + "/" + name)});
      } catch (missing) {
      }
    }
    return files;
  };

  // Takes records chosen by the player ({name, bytes} each; other names are
  // left out) and keeps them. A record never replaces a higher one: a mode
  // takes the imported score, and the imported picture with it, only when
  // that score is greater than the one kept here; a picture comes only with
  // the high.dat that holds its score. The game's own loaders read what was
  // taken when it starts again: a file they do not accept counts as no
  // record. Resolves to the names taken.
  const score_offsets = [0, 384, 896];

  function scoreIn(bytes, mode) {
    const offset = score_offsets[mode];
    let value = 0;
    for (let i = 0; i < 4; ++i) {
      const at = offset + i;
      value |= (at < bytes.length ? bytes[at] : 0) << (8 * i);
    }
    return value | 0;  // int32, two's complement; bytes past the end count as zero
  }

  function withScore(bytes, mode, score) {
    const end = score_offsets[mode] + 4;
    const merged = new Uint8Array(Math.max(bytes.length, end));
    merged.set(bytes);
    new DataView(merged.buffer).setInt32(score_offsets[mode], score, true);
    return merged;
  }

  function readKept(name) {
    try {
      return FS.readFile(directory + "/" + name);
    } catch (missing) {
      return new Uint8Array(0);
    }
  }

  function keep(name, bytes) {
    const path = directory + "/" + name;
    FS.writeFile(path + ".importing", bytes);
    FS.rename(path + ".importing", path);
  }

  Module.loopchaseImportRecords = function (files) {
    const chosen = new Map();
    for (const file of files) {
      if (names.includes(file.name) && file.bytes.length <= largest_import) chosen.set(file.name, file.bytes);
    }
    const taken = [];
    const imported = chosen.get("high.dat");
    if (imported !== undefined) {
      let kept = readKept("high.dat");
      let raised = false;
      for (let mode = 0; mode < 3; ++mode) {
        const score = scoreIn(imported, mode);
        if (score <= scoreIn(kept, mode)) continue;
        kept = withScore(kept, mode, score);
        raised = true;
        const picture = "high" + mode + ".bmp";
        if (chosen.has(picture)) {
          keep(picture, chosen.get(picture));
          taken.push(picture);
        }
      }
      if (raised) {
        keep("high.dat", kept);
        taken.unshift("high.dat");
      }
    }
    return copyToStorage().then(function () { return taken; });
  };

  Module.loopchaseStorage = function () { return storage; };

  function openRecords() {
    FS.mkdir(directory);
    FS.mount(IDBFS, {}, directory);
    FS.chdir(directory);
    followWrites();
    addRunDependency("loopchase-records");
    FS.syncfs(true, function (error) {
      if (error) storageLost(error);
      else storage = "kept";
      removeRunDependency("loopchase-records");
    });
  }

  // The records are kept before the page hears of the end.
  Module.loopchaseGameEnded = function () {
    copyToStorage().then(function () {
      if (Module.onGameEnded) Module.onGameEnded();
    });
  };

  Module.preRun = [].concat(Module.preRun || [], [openRecords]);
})();
