#pragma once
// The menu loop over the full and short main and file menus.
#include <cstdint>

enum class MenuState { MainMenu, MiniMainMenu, FileMenu, MiniFileMenu, End };

void RunMenus();
void EchoMenuKey(uint8_t key);
[[noreturn]] void LogOffFromMenu();
