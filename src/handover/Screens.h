#pragma once
// The welcome screen, shown once after start-up, and the goodbye screen of
// every orderly ending.

void WelcomeScreen();
void GoodbyeScreen();
