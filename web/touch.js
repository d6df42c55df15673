// The page on a touch screen (put in front of loopchase.js, after page.js):
// the touch controls beside the game, their layout for a phone held upright
// or across, and the hint line in the words of a touch screen. The game
// reads the controls itself (src/platform/web/web_touch.cpp): a finger on
// the game is the pointer, a tap a click of the left button there, and the
// controls are the mouse buttons and Esc.
(function () {
  const touchScreen = navigator.maxTouchPoints > 0 || window.matchMedia("(pointer: coarse)").matches;
  const mouseToo = window.matchMedia("(any-pointer: fine)").matches;

  const style = document.createElement("style");
  style.textContent = `
    #touch { display: none; position: absolute; box-sizing: border-box; padding: 0.5em; gap: 0.5em;
             grid-template-columns: 1fr 1fr; background: #101010; touch-action: none; }
    body.touch #touch { display: grid; }
    #touch button { font: inherit; font-size: 16px; color: #e0e0e0; background: #2a2a2a;
                    border: 1px solid #505050; border-radius: 0.5em; touch-action: none;
                    user-select: none; -webkit-user-select: none; -webkit-touch-callout: none; }
    #touch button:active { background: #4a4a4a; }
    #touch small { display: block; color: #a0a0a0; font-size: 12px; }
    body.touch #canvas { touch-action: none; }
    @media (orientation: portrait) {
      body.touch #stage { bottom: calc(2.6em + 9.5em); }
      body.touch #touch { left: 0; right: 0; bottom: 2.6em; height: 9.5em; }
    }
    @media (orientation: landscape) {
      body.touch #stage { right: 12em; }
      body.touch #touch { right: 0; top: 0; bottom: 2.6em; width: 12em; }
    }
    body.touch.filled #stage { bottom: 9.5em; }
    body.touch.filled #touch { bottom: 0; }
    @media (orientation: landscape) {
      body.touch.filled #stage { bottom: 0; }
    }
    body.touch #note { white-space: normal; font-size: 12px; line-height: 1.2; }`;
  document.head.appendChild(style);

  const controls = document.createElement("div");
  controls.id = "touch";
  controls.setAttribute("aria-label", "touch controls");
  const buttons = [["touch-left", "Left", "scatter, start"], ["touch-right", "Right", "creep, back"],
                   ["touch-middle", "Middle", "SURVIVAL"], ["touch-esc", "Esc", "end play"]];
  for (const made of buttons) {
    const button = document.createElement("button");
    button.id = made[0];
    button.type = "button";
    button.innerHTML = made[1] + "<small>" + made[2] + "</small>";
    controls.appendChild(button);
  }
  document.body.insertBefore(controls, document.getElementById("bar"));

  function useTouch() {
    if (document.body.classList.contains("touch")) return;
    document.body.classList.add("touch");
    const note = document.getElementById("note");
    if (note && !mouseToo && note.firstChild && note.firstChild.nodeType === Node.TEXT_NODE) {
      note.firstChild.textContent = "Touch the game to point, slide to steer; a tap clicks there. " +
          "Left, Middle, Right and Esc beside it are the buttons and the key. ";
    }
    window.dispatchEvent(new Event("resize"));  // the stage changed its size
  }
  if (touchScreen) useTouch();
  window.addEventListener("touchstart", useTouch, {passive: true});
})();
