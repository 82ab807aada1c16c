<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- The program's own texts are simplified Chinese already, so this translation carries no
     message and no language: lrelease turns it into the bare 16-byte header of a .qm file. -->
<TS version="2.1">
</TS>
