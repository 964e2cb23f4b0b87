// Helpers of the small result pages.
function kxCloseWindow() {
  window.close();
  return false;
}
