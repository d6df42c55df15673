// How large the page shows the game's screen (put in front of loopchase.js,
// before page.js): CSS pixels of the page per screen pixel, for a screen of
// width x height in an area of the page, on a display of `ratio` device
// pixels per CSS pixel. Where the screen fits once or more, the largest
// whole number of device pixels per screen pixel that fits, so that every
// screen pixel is a block of whole device pixels, sharp on any display;
// below that, as large as fits in whole device pixels (the canvas then
// scales with crisp pixels, image-rendering in the style).
Module.loopchaseScale = function (width, height, areaWidth, areaHeight, ratio) {
  const fits = Math.min(areaWidth / width, areaHeight / height);
  if (!(fits > 0)) return 1 / ratio;
  if (fits >= 1) return Math.floor(fits * ratio + 1e-9) / ratio;
  return Math.max(1, Math.floor(width * fits * ratio)) / (width * ratio);
};
