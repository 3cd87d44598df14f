#pragma once
// The page-by-page listing of the current area's Sffiles.bbs.
#include <cstdint>

void ListAreaFiles();
void ShowListingPrompt();
// Shows the page prompt until Enter, "Q" or "q" comes; returns that key.
uint8_t WaitListingKey();
