// The shipped library's exports are in host/Exports.cpp (linked whole as
// wqim_exports). Nothing runs at load but static initialisation.
