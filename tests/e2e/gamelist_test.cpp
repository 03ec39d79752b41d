// The main window's game list against qvserver --demo.
