// Helpers of the printable list pages.
function kxPrintPage() {
  window.focus();
  if (window.print) window.print();
}
