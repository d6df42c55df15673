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
// The game keeps its records in its working directory. Here that is
// /loopchase, a file system in memory that is filled from IndexedDB before
// the game starts and written back to it once the game has written a file
// and closed it again: at the next wait of the game, and when the game ends.
// Without IndexedDB (a private window may refuse it) the game plays on with
// the files in memory only. Which files are records, and what they hold, is
// the game's own business: the page hands it chosen files to import.
(function () {
  const directory = "/loopchase";
  const importing = directory + "/.import";  // chosen files, for the game's next start
  const largest_import = 1 << 20;  // bytes; a record file is far smaller
  let storage = "opening";         // then "kept" or "lost"
  let changed = false;             // a write since the last copy to IndexedDB
  const writing = new Set();       // streams written to and not yet closed
  let copies = Promise.resolve();
  // The game's command line, read when it starts (after the records came).
  Module.arguments = Module.arguments || [];
  const programArguments = Module.arguments;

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
    endImport();
    if (changed && writing.size === 0) {
      changed = false;
      copyToStorage();
    }
  };

  // The record files there are now, for the page's download button: every
  // file of the directory but the hidden ones a save may leave for a moment.
  Module.loopchaseRecordFiles = function () {
    const files = [];
    for (const name of FS.readdir(directory).sort()) {
      if (name.startsWith(".")) continue;
      const path = directory + "/" + name;
      try {
        if (FS.isFile(FS.stat(path).mode)) files.push({name: name, bytes: FS.readFile(path)});
      } catch (gone) {
      }
    }
    return files;
  };

  // Takes records chosen by the player ({name, bytes} each) for the game:
  // they are kept in a hidden folder beside the records and the game, when
  // it starts again, is told to import them ("--import FOLDER"), reading
  // them with its own loaders and taking, mode by mode, a score above the
  // one kept here with its picture when the picture loads. The folder goes
  // at the game's first wait. Resolves to the names put there.
  function plainName(name) {
    return typeof name === "string" && name !== "" && !name.startsWith(".") && !name.includes("/");
  }

  function removeImportFolder() {
    if (!FS.analyzePath(importing).exists) return;
    for (const name of FS.readdir(importing)) {
      if (name !== "." && name !== "..") FS.unlink(importing + "/" + name);
    }
    FS.rmdir(importing);
  }

  Module.loopchaseImportRecords = function (files) {
    removeImportFolder();
    FS.mkdir(importing);
    const placed = [];
    for (const file of files) {
      if (plainName(file.name) && file.bytes.length <= largest_import) {
        FS.writeFile(importing + "/" + file.name, file.bytes);
        placed.push(file.name);
      }
    }
    if (placed.length === 0) removeImportFolder();
    changed = true;
    return copyToStorage().then(function () { return placed; });
  };

  // At the game's start, after its records came from IndexedDB: the import
  // the page left for it, and the records as they were before it.
  let recordsBeforeImport = null;
  function askForImport() {
    if (!FS.analyzePath(importing).exists) return;
    recordsBeforeImport = Module.loopchaseRecordFiles();
    programArguments.push("--import", importing);
  }

  // The game has taken what it would of the import by its first wait.
  function endImport() {
    if (recordsBeforeImport === null) return;
    const before = recordsBeforeImport;
    recordsBeforeImport = null;
    removeImportFolder();
    changed = true;
    const after = Module.loopchaseRecordFiles();
    const same = after.length === before.length && after.every(function (file, i) {
      const old = before[i];
      return old.name === file.name && old.bytes.length === file.bytes.length &&
             old.bytes.every(function (byte, j) { return byte === file.bytes[j]; });
    });
    if (same && Module.onImportTookNothing) Module.onImportTookNothing();
  }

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
      askForImport();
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
