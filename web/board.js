// The score board, when the page came from one (loopchase-board serves the
// page under /play/): a "Submit to board" button in the bar sends a
// recording (made with loopchase --record) to the board, which replays it
// and shows the scores its replay reaches. Served by any other server the
// page shows no such button and works as ever.
(function () {
  const bar = document.getElementById("bar");
  const note = document.getElementById("problem");

  function say(text, link) {
    note.textContent = text;
    if (link) {
      const anchor = document.createElement("a");
      anchor.href = link;
      anchor.target = "_blank";
      anchor.rel = "noopener";
      anchor.textContent = "its page";
      note.append(" ", anchor);
    }
  }

  function send(file, name) {
    return fetch("/api/submissions?name=" + encodeURIComponent(name), {
      method: "POST",
      headers: {"Content-Type": "application/octet-stream"},
      body: file,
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

  function addButton() {
    const button = document.createElement("button");
    button.id = "submit-to-board";
    button.textContent = "Submit to board";
    const chooser = document.createElement("input");
    chooser.type = "file";
    chooser.accept = ".lcr,.script";
    chooser.hidden = true;
    button.addEventListener("click", function () { chooser.click(); });
    button.addEventListener("mouseup", function () { button.blur(); });
    chooser.addEventListener("change", function () {
      const file = chooser.files && chooser.files[0];
      chooser.value = "";
      if (!file) return;
      const name = window.prompt("Your name on the board:", localStorage.getItem("loopchase-board-name") || "");
      if (!name || !name.trim()) return;
      try { localStorage.setItem("loopchase-board-name", name.trim()); } catch (e) { /* kept for once only */ }
      send(file, name.trim());
    });
    bar.insertBefore(button, document.getElementById("note"));
    bar.appendChild(chooser);
  }

  // A board answers here with its counts; any other server does not.
  if (location.protocol === "http:" || location.protocol === "https:") {
    fetch("/api/counts", {headers: {"Accept": "application/json"}}).then(function (response) {
      const type = response.headers.get("Content-Type") || "";
      if (response.ok && type.startsWith("application/json")) addButton();
    }).catch(function () {});
  }
})();
