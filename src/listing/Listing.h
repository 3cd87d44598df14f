#pragma once
// The page-by-page listing of the current area's Sffiles.bbs.

void ListAreaFiles();
