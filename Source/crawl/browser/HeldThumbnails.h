// The held-thumbnail count: how many page thumbnail pictures the process holds in memory. One
// counter for the process, changed whenever a page takes, frees or releases a loaded picture
// (pages of a web read from a document count too), and counted anew from the pages when a new
// crawl starts. Above kMaxHeldThumbnails pictures are released to their files.
#pragma once

int GetHeldThumbnailCount();
void NoteThumbnailHeld();
// Never below 0.
void NoteThumbnailReleased();
// The pages of the process's web that hold a loaded picture.
void RecountHeldThumbnails();
// Every page of the web releases its loaded picture; the count becomes 0.
void ReleaseAllThumbnails();
