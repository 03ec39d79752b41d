// The correspondence game window against qvserver --demo.
