x </SCRIPT> junk
<script type=t>y