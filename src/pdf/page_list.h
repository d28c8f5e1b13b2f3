#pragma once

// The one page list of a document: which objects are its pages, in which order, with
// which inherited MediaBox, CropBox and Rotate. Every command measures and copies pages
// by this list.
//
// (Being rewritten: the page-tree work replaces this with our own bounded walk. Until
// then it is the library's list.)
