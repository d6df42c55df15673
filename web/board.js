// The score board, when the page came from one (loopchase-board serves the
// page under /play/): once a game has ended, "Submit to board", beside
// "Start again", sends its recording, held in memory, with the player's
// name to the board, which replays it and shows the scores its replay
// reaches; "Submit a file" on the bar sends a recording chosen from the
// disk instead (one made with loopchase --record). Everything goes to the
// server the page came from and nowhere else. Served by another server, or
// with the board out of reach, the page has no such buttons, plays as ever
// and says so when a game ends.
(function () {
  const bar = document.getElementById("bar");
  const message = document.getElementById("message");
  const note = document.getElementById("problem");
  let board = "asking";  // then "here" or "none"

  // The board's answer: under the message that ends a game while it shows,
  // else on the bar.
  const answer = document.createElement("p");
  answer.id = "board-answer";
  answer.hidden = true;
  message.insertBefore(answer, document.getElementById("again"));

  function say(text, link) {
    const place = message.classList.contains("shown") ? answer : note;
    place.textContent = text;
    place.hidden = false;
    if (link) {
      const anchor = document.createElement("a");
      anchor.href = link;
      anchor.target = "_blank";
      anchor.rel = "noopener";
      anchor.textContent = "its page";
      place.append(" ", anchor);
    }
  }

  function send(body, name) {
    return fetch("/api/submissions?name=" + encodeURIComponent(name), {
      method: "POST",
      mode: "same-origin",
      headers: {"Content-Type": "application/octet-stream"},
      body: body,
    }).then(function (response) {
      return response.json().then(function (answer) {
        if (response.ok) {
          say(answer.new ? "Sent: the board replays the game." : "The board has this game already.", answer.url);
        } else {
          say("The board did not take the game: " + (answer.reason || answer.error || response.status));
        }
      });
    }).catch(function () { say("The board could not be reached."); });
  }

  // The player's name, kept in this browser for the next time; null when
  // the player gives none.
  function askName() {
    const kept = localStorage.getItem("loopchase-board-name") || "";
    const name = (window.prompt("Your name on the board:", kept) || "").trim();
    if (name === "") return null;
    try { localStorage.setItem("loopchase-board-name", name); } catch (e) { /* kept for once only */ }
    return name;
  }

  function addButton(id, text, hidden, pressed, where, before) {
    const button = document.createElement("button");
    button.id = id;
    button.textContent = text;
    button.hidden = hidden;
    button.addEventListener("click", pressed);
    button.addEventListener("mouseup", function () { button.blur(); });
    where.insertBefore(button, before);
  }

  function sendGame() {
    const bytes = Module.loopchaseGameRecording ? Module.loopchaseGameRecording() : null;
    if (bytes === null) return;
    const name = askName();
    if (name !== null) send(bytes, name);
  }

  function addButtons() {
    const chooser = document.createElement("input");
    chooser.type = "file";
    chooser.accept = ".lcr,.script";
    chooser.hidden = true;
    chooser.addEventListener("change", function () {
      const file = chooser.files && chooser.files[0];
      chooser.value = "";
      if (!file) return;
      const name = askName();
      if (name !== null) send(file, name);
    });
    // The game just played is offered beside "Start again" when it ends.
    addButton("submit-to-board", "Submit to board", true, sendGame, message, document.getElementById("again"));
    addButton("submit-file", "Submit a file", false, function () { chooser.click(); }, bar, note);
    bar.appendChild(chooser);
  }

  function offerGame() {
    if (!Module.loopchaseGameRecording || Module.loopchaseGameRecording() === null) return;
    if (board === "here") {
      document.getElementById("submit-to-board").hidden = false;
    } else if (board === "none") {
      note.textContent = (note.textContent ? note.textContent + " " : "") +
                         "No score board here takes the game.";
    }
  }
  window.addEventListener("loopchase-game-recorded", offerGame);

  function found(here) {
    board = here ? "here" : "none";
    if (here) addButtons();
    offerGame();  // a game that ended before the board answered
  }

  // A board answers here with its counts; any other server does not.
  if (location.protocol === "http:" || location.protocol === "https:") {
    fetch("/api/counts", {mode: "same-origin", headers: {"Accept": "application/json"}}).then(function (response) {
      const type = response.headers.get("Content-Type") || "";
      found(response.ok && type.startsWith("application/json"));
    }).catch(function () { found(false); });
  } else {
    found(false);
  }
})();
