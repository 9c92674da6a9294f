// The shipped library is wqim_core linked whole; its exports are in
// host/Exports.cpp. Nothing runs at load but static initialisation.
